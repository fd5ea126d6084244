// Safe creation of the shared and the per-process temporary folders.
#include "WebServer/TemporaryFolder.h"

#include "base/log/ProgramLog.h"

#include <boost/format.hpp>
#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace TealProxy {
namespace {

// The message always names the final folder, even when the check that failed was on its shared
// parent.
[[noreturn]] void Unsafe(const std::filesystem::path& folder)
{
    const std::string text =
        (boost::format("Unable to create temporary folder: %1%") % folder.string()).str();
    ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix("") + text);
    throw std::runtime_error(text);
}

[[noreturn]] void Failed(const std::filesystem::path& path, int error)
{
    throw std::filesystem::filesystem_error("Unable to create temporary folder", path,
                                            std::error_code(error, std::generic_category()));
}

// Makes the folder with `mode` (exactly, whatever the umask); false when it existed already.
bool MakeFolder(const std::filesystem::path& path, mode_t mode)
{
    if (::mkdir(path.c_str(), mode) != 0) {
        // EEXIST is reported for any existing entry, whether file, folder or link, so the caller
        // has to look at what it is.
        if (errno == EEXIST) {
            return false;
        }
        Failed(path, errno);
    }
    if (::chmod(path.c_str(), mode) != 0) {
        Failed(path, errno);
    }
    return true;
}

struct stat StatusOf(const std::filesystem::path& path)
{
    struct stat status
    {
    };
    // lstat rather than stat, so a symbolic link at the path is seen as a link and fails the
    // caller's S_ISDIR check.
    if (::lstat(path.c_str(), &status) != 0) {
        Failed(path, errno);
    }
    return status;
}

} // namespace

void CreateTemporaryFolder(const std::filesystem::path& folder)
{
    // For a folder base/shared/own, base gets default permissions, shared is made sticky and
    // world-writable (01777), and own is private (0700).
    const std::filesystem::path shared = folder.parent_path();
    const std::filesystem::path base = shared.parent_path();
    std::error_code error;
    std::filesystem::create_directories(base, error);
    if (error) {
        throw std::filesystem::filesystem_error("Unable to create temporary folder", base, error);
    }

    if (!MakeFolder(shared, 01777)) {
        const struct stat status = StatusOf(shared);
        // An existing shared folder passes only as a directory that is owned by this user or by
        // root, or else has the sticky bit set.
        const bool ownerTrusted = status.st_uid == ::geteuid() || status.st_uid == 0;
        if (!S_ISDIR(status.st_mode) || (!ownerTrusted && (status.st_mode & S_ISVTX) == 0)) {
            Unsafe(folder);
        }
    }

    if (!MakeFolder(folder, 0700)) {
        const struct stat status = StatusOf(folder);
        // The private folder must be owned by the effective user and have no group or other bits:
        // mode 0700 passes, 0750 does not.
        if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
            Unsafe(folder);
        }
    }
}

} // namespace TealProxy
