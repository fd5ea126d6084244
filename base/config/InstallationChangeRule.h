// Who may make changes that reach every user of the installation (schema packages, the shared
// template book, shared options, the exchange setup): the one rule both the front end (package
// uploads) and the engine (its operations) apply.
#pragma once

namespace TealConfig {

// Always where file access is not limited (a console's own user); else as the installation's
// Shared setting Server/BrowsersAdminister says (off by default), read afresh so an administrator's
// change holds without a restart.
bool InstallationChangesAllowed(bool limitedFileAccess);

} // namespace TealConfig
