#include "templates/messagefile/SaveLock.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"
#include "platform/UniqueFd.h"
#include "proxy/json/ProxyError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace TealProxy::ProxyFunctions {

namespace {

namespace fs = std::filesystem;
using Fundus::Util::FileLock;
using Clock = std::chrono::steady_clock;

// 30 s, and at most half the engine time-out.
std::chrono::milliseconds SaveLockWait()
{
    const int engine = TealConfig::GetConfigInt(ConfigKeys::EngineTimeout, ConfigKeys::kEngineTimeout);
    const std::chrono::milliseconds most(30000);
    return engine > 0 ? std::min(most, std::chrono::milliseconds(std::int64_t{engine} * 500)) : most;
}

// Takes the lock at once when it is free, else says what the save waits for and waits until the
// deadline.
void Take(FileLock& lock, FileLock::Mode mode, Clock::time_point deadline, const std::string& shown,
          const std::string& holder)
{
    if (lock.Lock(std::chrono::microseconds::zero(), mode)) {
        return;
    }
    ProgramLog::Log(ProgramLog::LoggedText(shown) + ": waiting for " + holder);
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left <= std::chrono::microseconds::zero() || !lock.Lock(left, mode)) {
        ThrowProxyError(ErrorCode::kWriteFile, shown + ": " + holder + " did not end in time");
    }
}

// What the name holds now, for its lock.
struct FoundFile
{
    bool anything = false;
    UniqueFd regular; // the file, opened only when it is a regular one (nothing is read)
};

FoundFile FindFile(const fs::path& path)
{
    FoundFile found;
    // Looked at without being opened for reading first: only a regular file is opened for its lock,
    // never a FIFO or a device.
    const UniqueFd place(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!place) {
        found.anything = errno != ENOENT;
        return found;
    }
    found.anything = true;
    struct stat status
    {
    };
    if (::fstat(place.Get(), &status) == 0 && S_ISREG(status.st_mode)) {
        const std::string reopen = "/proc/self/fd/" + std::to_string(place.Get());
        found.regular.Reset(::open(reopen.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    }
    return found;
}

} // namespace

SaveLock::SaveLock(const std::string& target, const std::string& shown)
{
    const Clock::time_point deadline = Clock::now() + SaveLockWait();
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(target, error);
    const fs::path file = error ? fs::path(target) : resolved;
    try {
        folder_ = std::make_unique<Fundus::Util::FolderLock>(file.parent_path().string());
    } catch (const std::system_error&) {
        return;
    }
    try {
        Take(*folder_, FileLock::Mode::Shared, deadline, shown, "another save in its folder");
    } catch (const std::system_error&) {
        folder_.reset();
        return;
    }
    FoundFile found = FindFile(file);
    if (!found.anything) {
        return;
    }
    if (found.regular) {
        file_ = std::make_unique<Fundus::Util::OpenFileLock>(std::move(found.regular));
        try {
            Take(*file_, FileLock::Mode::Exclusive, deadline, shown, "another save of the file");
            return;
        } catch (const std::system_error&) {
            file_.reset(); // a file system that locks folders and not files: the folder covers it
        }
    }
    try {
        Take(*folder_, FileLock::Mode::Exclusive, deadline, shown, "another save in its folder");
    } catch (const std::system_error&) {
        folder_.reset();
    }
}

} // namespace TealProxy::ProxyFunctions
