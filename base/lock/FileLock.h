// Exclusive advisory lock on a companion "<file>.lock" file, shared by processes and by lock
// objects within one process (flock on a descriptor of its own, close-on-exec).
#pragma once

#include <chrono>
#include <string>

namespace Fundus::Util {

// Holds the lock file's descriptor; closing it (destruction) releases a lock still held.
// Objects live on their users' stack; never deleted through this base.
class FileLock
{
public:
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // True when the lock was obtained within the time-out. A time-out <= 0 is one attempt;
    // microseconds::max() waits without limit. System errors throw std::system_error.
    virtual bool Lock(std::chrono::microseconds timeout) = 0;
    virtual void Unlock() = 0;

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
    ~ExclusiveFileLock() = default;

    bool Lock(std::chrono::microseconds timeout) override;
    void Unlock() override;
    // One immediate attempt; false when another holder has the lock.
    virtual bool TryLock();
};

// fileName + ".lock"; makes sure that file exists. Throws std::system_error on failure.
std::string LockFileName(const std::string& fileName);

} // namespace Fundus::Util
