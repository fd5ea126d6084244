// Creation of the process's temporary folder "<tmp>/TealProxy/<uuid>". The shared "TealProxy"
// folder sits in a folder every user may write to, so it is made sticky and world-writable when we
// create it and checked when it exists; the per-process folder is private (0700).
#pragma once

#include <filesystem>

namespace TealProxy {

// Creates the folder (a no-op when it exists already and is ours) and holds a lock on it for the
// rest of the process. Then removes the other per-process folders of this user that nobody holds:
// those of processes that ended without removing theirs. Throws
// std::filesystem::filesystem_error when a folder cannot be made, and std::runtime_error
// "Unable to create temporary folder: <folder>" (also written to the program log) when an existing
// folder is not safe to use: a link, not a folder, or a shared folder that another user owns
// without the sticky bit.
void CreateTemporaryFolder(const std::filesystem::path& folder);

} // namespace TealProxy
