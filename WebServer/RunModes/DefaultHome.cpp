#include "WebServer/RunModes/DefaultHome.h"

#include "WebServer/RunModes/ProcessSettings.h"
#include "base/config/DataFolder.h"
#include "base/config/FolderSettings.h"
#include "platform/TemporaryFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace TealProxy {

namespace fs = std::filesystem;

namespace {

// What an operator reads when the folder is there but the program may not write into it (another
// user's folder, a read-only mount): "" when it can. Tried with a file made and removed at once.
std::string UnwritableNote(const std::string& folder)
{
    const Platform::TemporaryFile probe(
        Platform::TemporaryFile::HiddenPrefixBeside(fs::path(folder) / "probe"));
    if (probe.Valid()) {
        return {};
    }
    return std::string("; it cannot be written (") + std::strerror(errno) +
           "): every save fails until it can";
}

} // namespace

std::string UseDefaultHomeFolder()
{
    if (!ProcessSettings::limitedFileAccess) {
        return {};
    }
    if (!GetHomeFolder().empty()) {
        // Named with --home.
        return "Home folder for browsers' files: " + GetHomeFolder() + UnwritableNote(GetHomeFolder());
    }
    // The data folder is the program's own (its engine catalogue, packages and help pages lie in
    // it, beside this folder); the browsers' files get a folder of their own inside it, which the
    // file rules treat as the browsers' area and whose surroundings stay out of their reach.
    std::error_code error;
    const fs::path folder =
        fs::absolute(fs::path(TealConfig::GetDataFolderPath()) / "home", error).lexically_normal();
    if (!error) {
        fs::create_directories(folder, error);
    }
    if (error || !fs::is_directory(folder)) {
        return "File operations are off: the home folder " + folder.string() + " cannot be made (" +
               (error ? error.message() : std::string("not a folder")) + "); name one with --home";
    }
    SetHomeFolder(folder.string());
    ProcessSettings::homeFolderIsDefault = true;
    return "Home folder for browsers' files: " + folder.string() + " (--home names another)" +
           UnwritableNote(folder.string());
}

} // namespace TealProxy
