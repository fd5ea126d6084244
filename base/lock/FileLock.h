// Advisory lock on a companion "<file>.lock" file, on a folder itself or on an open file, shared by
// processes and by lock objects within one process (flock on a descriptor of its own,
// close-on-exec). Exclusive, or shared with other shared holders.
#pragma once

#include "platform/UniqueFd.h"

#include <chrono>
#include <string>

namespace Fundus::Util {

// Holds the descriptor the lock is taken on; closing it (destruction) releases a lock still held.
// Objects live on their users' stack; never deleted through this base.
class FileLock
{
public:
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    enum class Mode
    {
        Exclusive,
        Shared, // held beside other shared holders, never beside an exclusive one
    };

    // True when the lock was obtained within the time-out. A time-out <= 0 is one attempt;
    // microseconds::max() waits without limit. A holder may change its mode by locking again (not
    // atomically: another holder may come between). System errors throw std::system_error.
    bool Lock(std::chrono::microseconds timeout, Mode mode = Mode::Exclusive);
    void Unlock();
    // One immediate attempt; false when another holder has the lock.
    bool TryLock();

protected:
    FileLock() = default;
    ~FileLock();

    int handle_ = -1;
};

class ExclusiveFileLock final : public FileLock
{
public:
    // Opens (creating when missing, never truncating, never following a symlink) the file
    // LockFileName(fileName). No lock is taken yet. Throws std::system_error on failure.
    explicit ExclusiveFileLock(const std::string& fileName);
};

// The lock of a folder, taken on the folder itself: nothing is created in it (a user's folder
// stays as it was), and every process that locks the folder the same way is excluded.
class FolderLock final : public FileLock
{
public:
    // Opens the folder (read-only, never following a symbolic link at its last component). No lock
    // is taken yet. Throws std::system_error when it cannot be opened.
    explicit FolderLock(const std::string& folder);
};

// The lock of a file already open: taken on that descriptor, which the object owns from then on.
class OpenFileLock final : public FileLock
{
public:
    explicit OpenFileLock(TealProxy::UniqueFd file);
};

// fileName + ".lock"; makes sure that file exists. Throws std::system_error on failure.
std::string LockFileName(const std::string& fileName);

} // namespace Fundus::Util
