// The automatic import of configuration packages that a service runs in its front-end process when
// it starts (the only engine code the front end runs outside the engine mode), and whether it is
// running, which the router asks before it forwards an API call.
#pragma once

namespace TealProxy {

// Imports the packages waiting in the engine data's import folder; called on a thread of its own,
// whatever it meets is logged by the engine library.
void RunPackageAutoImport();

// Whether an automatic import is running in this process now.
bool PackageAutoImportRunning();

} // namespace TealProxy
