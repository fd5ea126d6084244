// flock-based lock on "<file>.lock", on a folder or on an open file. flock locks belong to the open file
// description, so two objects of one process exclude each other, unlike fcntl record locks.
#include "base/lock/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace Fundus::Util {

namespace {

int OpenLockFile(const std::string& lockName)
{
    // No O_TRUNC: the file is always empty, and truncating would follow a planted link's target.
    for (;;) {
        const int fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "cannot open lock file " + lockName);
        }
    }
}

// One non-blocking attempt: true when obtained, false when another holder has it.
bool AttemptLock(int fd, FileLock::Mode mode)
{
    const int operation = mode == FileLock::Mode::Shared ? LOCK_SH : LOCK_EX;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) {
            return true;
        }
        if (errno == EWOULDBLOCK) {
            return false;
        }
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "cannot lock file");
        }
    }
}

// Back-off between attempts: spin a little, then yield, then sleep up to a few milliseconds.
void BackOff(unsigned attempt)
{
    if (attempt < 4) {
        return;
    }
    if (attempt < 16) {
        ::sched_yield();
        return;
    }
    const auto pause = std::chrono::microseconds(attempt < 64 ? 500 : 5000);
    std::this_thread::sleep_for(pause);
}

} // namespace

FileLock::~FileLock()
{
    if (handle_ >= 0) {
        ::close(handle_);
        handle_ = -1;
    }
}

ExclusiveFileLock::ExclusiveFileLock(const std::string& fileName)
{
    handle_ = OpenLockFile(fileName + ".lock");
}

FolderLock::FolderLock(const std::string& folder)
{
    for (;;) {
        handle_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (handle_ >= 0) {
            return;
        }
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "cannot open folder " + folder);
        }
    }
}

OpenFileLock::OpenFileLock(TealProxy::UniqueFd file)
{
    handle_ = file.Release();
}

bool FileLock::Lock(std::chrono::microseconds timeout, Mode mode)
{
    if (timeout <= std::chrono::microseconds::zero()) {
        return AttemptLock(handle_, mode);
    }
    if (timeout == std::chrono::microseconds::max()) {
        while (::flock(handle_, mode == Mode::Shared ? LOCK_SH : LOCK_EX) != 0) {
            if (errno != EINTR) {
                throw std::system_error(errno, std::generic_category(), "cannot lock file");
            }
        }
        return true;
    }
    // A monotonic deadline: a change of the wall clock must not stretch or cut the wait.
    const auto now = std::chrono::steady_clock::now();
    const auto limit = std::chrono::steady_clock::time_point::max() - now;
    const auto deadline = timeout >= limit ? std::chrono::steady_clock::time_point::max() : now + timeout;
    for (unsigned attempt = 0;; ++attempt) {
        if (AttemptLock(handle_, mode)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        BackOff(attempt);
    }
}

bool FileLock::TryLock()
{
    return AttemptLock(handle_, Mode::Exclusive);
}

void FileLock::Unlock()
{
    while (::flock(handle_, LOCK_UN) != 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "cannot unlock file");
        }
    }
}

std::string LockFileName(const std::string& fileName)
{
    std::string lockName = fileName + ".lock";
    ::close(OpenLockFile(lockName));
    return lockName;
}

} // namespace Fundus::Util
