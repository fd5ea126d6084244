// What the installed service may write. It runs as an account the service manager allocates for
// each run, to which everything but its state and log folders is read-only (its /tmp is its own and
// emptied at every stop): a folder or file its command line names for it to write must lie below
// one of those two, or every write there fails once it runs.
#pragma once

#include <filesystem>
#include <string>

namespace TealProxy::CommandLine {
class CmdLineOptions;
}

namespace TealProxy {

// The service's state and log folders, made by the manager from the unit's folder names.
struct ServiceWritableFolders
{
    std::filesystem::path state;
    std::filesystem::path logs;
};

ServiceWritableFolders InstalledServiceFolders();

// The refusal of an install whose command line names a file or folder the service writes (--home,
// --log, -e) outside `folders`, in one line naming them and what the service uses without the
// option; "" when there is none. Relative names are taken in `workingDirectory`, the unit's, and
// a log's in the home folder when one is named, as the service takes them.
std::string ServiceWriteRefusal(const CommandLine::CmdLineOptions& options,
                                const std::filesystem::path& workingDirectory,
                                const ServiceWritableFolders& folders);

} // namespace TealProxy
