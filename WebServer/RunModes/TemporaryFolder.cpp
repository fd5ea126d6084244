// Safe creation of the shared and the per-process temporary folders.
#include "WebServer/RunModes/TemporaryFolder.h"

#include "base/log/ProgramLog.h"
#include "platform/UniqueFd.h"

#include <boost/format.hpp>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace TealProxy {
namespace {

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
    if (::lstat(path.c_str(), &status) != 0) {
        Failed(path, errno);
    }
    return status;
}

// The locks on the folders this process made: held until the process ends, so that a later
// start can tell a running instance's folder from one left behind by a killed process.
std::mutex heldMutex;
std::vector<UniqueFd> heldFolders;

UniqueFd OpenFolder(const std::filesystem::path& path)
{
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool TryLock(const UniqueFd& fd)
{
    return fd && ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0;
}

// The shared folder's lock orders the sweep against other instances making and locking their
// folders. Anyone may hold it, so it is waited for a short while only; an empty holder when
// it was not obtained.
UniqueFd LockShared(const std::filesystem::path& shared)
{
    UniqueFd fd = OpenFolder(shared);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (fd) {
        if (TryLock(fd)) {
            return fd;
        }
        if (std::chrono::steady_clock::now() >= end) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return UniqueFd();
}

void HoldFolder(const std::filesystem::path& folder)
{
    UniqueFd fd = OpenFolder(folder);
    if (TryLock(fd)) {
        const std::lock_guard<std::mutex> lock(heldMutex);
        heldFolders.push_back(std::move(fd));
    }
}

// Removes our per-process folders that no process holds any more (their owner was killed).
void RemoveLeftoverFolders(const std::filesystem::path& shared, const std::filesystem::path& own)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(shared, error)) {
        const std::filesystem::path& path = entry.path();
        struct stat status
        {
        };
        if (path == own || ::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid()) {
            continue;
        }
        const UniqueFd fd = OpenFolder(path);
        if (!TryLock(fd)) {
            continue;
        }
        std::error_code removeError;
        std::filesystem::remove_all(path, removeError);
        ProgramLog::Log((removeError ? "Unable to remove leftover temporary folder: "
                                     : "Removed leftover temporary folder: ") +
                        path.string());
    }
}

} // namespace

void CreateTemporaryFolder(const std::filesystem::path& folder)
{
    const std::filesystem::path shared = folder.parent_path();
    const std::filesystem::path base = shared.parent_path();
    std::error_code error;
    std::filesystem::create_directories(base, error);
    if (error) {
        throw std::filesystem::filesystem_error("Unable to create temporary folder", base, error);
    }

    if (!MakeFolder(shared, 01777)) {
        const struct stat status = StatusOf(shared);
        const bool ownerTrusted = status.st_uid == ::geteuid() || status.st_uid == 0;
        if (!S_ISDIR(status.st_mode) || (!ownerTrusted && (status.st_mode & S_ISVTX) == 0)) {
            Unsafe(folder);
        }
    }

    const UniqueFd sharedLock = LockShared(shared);
    if (MakeFolder(folder, 0700)) {
        HoldFolder(folder);
    } else {
        const struct stat status = StatusOf(folder);
        if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
            Unsafe(folder);
        }
    }
    if (sharedLock) {
        RemoveLeftoverFolders(shared, folder);
    }
}

} // namespace TealProxy
