// The install-time check of the paths the service will write.
#include "WebServer/RunModes/ServiceWritableFolders.h"

#include "WebServer/RunModes/CommandLine.h"
#include "WebServer/Service/TealService.h"
#include "platform/service/SystemdUnit.h"

#include <algorithm>
#include <string_view>

namespace TealProxy {

namespace fs = std::filesystem;

namespace {

// An option whose argument the service writes into, and what it writes without it ("" for nothing).
// The home comes first: the service enters it before it opens a log, so it is the folder of a
// relative log's name.
struct WrittenOption
{
    const char* name;
    const char* spelt;
    std::string (*withoutIt)(const ServiceWritableFolders& folders);
};

constexpr WrittenOption kWrittenOptions[] = {
    {"home", "--home",
     [](const ServiceWritableFolders& folders) {
         return "; without --home the browsers' files go to " + (folders.state / "home").string();
     }},
    {"log", "--log",
     [](const ServiceWritableFolders& folders) {
         return "; without --log the log goes to " + (folders.logs / "TealProxy.log").string();
     }},
    {"e", "-e", [](const ServiceWritableFolders&) { return std::string(); }},
};

// Strictly below `folder`, after "." and ".." are resolved.
bool LiesBelow(const fs::path& path, const fs::path& folder)
{
    const fs::path normal = path.lexically_normal();
    const fs::path root = folder.lexically_normal();
    const auto [inPath, inRoot] = std::mismatch(normal.begin(), normal.end(), root.begin(), root.end());
    return inRoot == root.end() && inPath != normal.end() && !inPath->empty();
}

} // namespace

ServiceWritableFolders InstalledServiceFolders()
{
    using Service::CTealService;
    return {fs::path(Platform::Service::kStateFoldersRoot) / CTealService::kStateFolderName,
            fs::path(Platform::Service::kLogsFoldersRoot) / CTealService::kLogsFolderName};
}

std::string ServiceWriteRefusal(const CommandLine::CmdLineOptions& options, const fs::path& workingDirectory,
                                const ServiceWritableFolders& folders)
{
    fs::path folder = workingDirectory;
    for (const WrittenOption& option : kWrittenOptions) {
        if (options.option(option.name).count() == 0) {
            continue;
        }
        const std::string given = options.option(option.name).argument(0, 0);
        // Standard error (the journal) or no log at all.
        if (given.empty() || given == "-") {
            continue;
        }
        const fs::path path = fs::path(given).is_absolute() ? fs::path(given) : folder / given;
        if (LiesBelow(path, folders.state) || LiesBelow(path, folders.logs)) {
            if (option.name == std::string_view("home")) {
                folder = path;
            }
            continue;
        }
        std::string text = "Cannot install the service: " + std::string(option.spelt) + " " + given;
        if (!fs::path(given).is_absolute()) {
            text += " (" + path.lexically_normal().string() + ")";
        }
        return text + " lies outside the folders the service may write, below " + folders.state.string() +
               " (its state folder) and " + folders.logs.string() + " (its log folder)" +
               option.withoutIt(folders);
    }
    return {};
}

} // namespace TealProxy
