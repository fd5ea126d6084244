// System log writer. All process-wide state (path, counter) sits behind one mutex; writers of
// different processes are serialised by a lock on "<log>.lock", under which the size test, the
// rotation and the append happen, so two processes never rotate the same full file twice.
#include "base/log/SystemLog.h"

#include "base/lock/FileLock.h"
#include "platform/FdWrite.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace SystemLog {

namespace {

constexpr const char* kDefaultPath = "./teal.syslog";
constexpr const char* kModuleId = "(no moduleid)";
constexpr std::size_t kBufferSize = 2048;
constexpr std::size_t kMaxLine = 1024;
constexpr std::size_t kUserNameMax = 256;
// The writers before us held the lock for at most ten one-second tries; wait as long.
constexpr std::chrono::seconds kLockWait{10};

struct SyslogState
{
    std::mutex mutex;
    std::string path; // empty until the first call fixes it
    unsigned counter = 0;
};

std::atomic<SyslogSink> sink{nullptr};

SyslogState& State()
{
    static SyslogState state;
    return state;
}

std::string UserName()
{
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    std::string name;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr) {
        name = found->pw_name;
    } else if (const char* user = std::getenv("USER"); user != nullptr) {
        name = user;
    }
    if (name.size() > kUserNameMax) {
        name.resize(kUserNameMax);
    }
    return name;
}

// "yyyymmdd-hhmmss" in local time followed by the local zone letter.
std::string TimeText()
{
    ::tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::array<char, 32> text{};
    const std::size_t n = std::strftime(text.data(), text.size(), "%Y%m%d-%H%M%S", &local);
    text[n] = TimeStamp::zone_letter_for_offset(local.tm_gmtoff);
    text[n + 1] = '\0';
    return text.data();
}

std::string ErrnoText(int error)
{
    std::array<char, 256> text{};
    std::snprintf(text.data(), text.size(), "(errno=%2d): %s ", error, std::strerror(error));
    return text.data();
}

// A problem of the log itself: prefix without counter, the message, a line end, to stderr.
void ReportToStderr(const std::string& message)
{
    std::fprintf(stderr, "%s %ld(%s) %s : %s\n", TimeText().c_str(), syslog_user_id(), UserName().c_str(),
                 kModuleId, message.c_str());
    std::fflush(stderr);
}

std::string Formatted(const char* format, const std::string& a, const std::string& b)
{
    std::array<char, kBufferSize> text{};
    std::snprintf(text.data(), text.size(), format, a.c_str(), b.c_str());
    return text.data();
}

std::string MakeAbsolute(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// First use: check that the default file can be used, then fix its absolute path.
void FixPathLocked(SyslogState& state)
{
    if (!state.path.empty()) {
        return;
    }
    const int fd = ::open(kDefaultPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        ReportToStderr(
            Formatted("Could not use %s as log file - using default %s", kDefaultPath, kDefaultPath));
    } else {
        ::close(fd);
    }
    state.path = MakeAbsolute(kDefaultPath);
}

// Keeps lines of at most 1024 characters; the first longer line is cut to 1023 characters
// and everything after it is dropped.
void CutLongLine(std::string& message)
{
    std::size_t start = 0;
    while (start < message.size()) {
        const std::size_t end = message.find('\n', start);
        const std::size_t length = (end == std::string::npos ? message.size() : end) - start;
        if (length > kMaxLine) {
            message.resize(start + kMaxLine - 1);
            return;
        }
        if (end == std::string::npos) {
            return;
        }
        start = end + 1;
    }
}

std::string BackupName(const std::string& path, int number)
{
    std::array<char, 16> suffix{};
    std::snprintf(suffix.data(), suffix.size(), ".%03d", number);
    return path + suffix.data();
}

// Errors are ignored: a failed rotation only means the file keeps growing.
void Rotate(const std::string& path)
{
    std::remove(BackupName(path, SYSLOG_BACKUP_COUNT).c_str());
    for (int n = SYSLOG_BACKUP_COUNT - 1; n >= 1; --n) {
        const std::string from = BackupName(path, n);
        if (::access(from.c_str(), R_OK) == 0) {
            std::rename(from.c_str(), BackupName(path, n + 1).c_str());
        }
    }
    std::rename(path.c_str(), BackupName(path, 1).c_str());
}

std::uint64_t FileSize(const std::string& path)
{
    struct stat status
    {
    };
    return ::stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

} // namespace

long syslog_user_id()
{
    return static_cast<long>(::getuid());
}

std::string syslog_path()
{
    SyslogState& state = State();
    const std::lock_guard guard(state.mutex);
    FixPathLocked(state);
    return state.path;
}

void syslog_send_to(SyslogSink to)
{
    sink.store(to);
}

void syslog_set_path(const std::string& path)
{
    SyslogState& state = State();
    const std::lock_guard guard(state.mutex);
    state.path = MakeAbsolute(path);
}

int syslog_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = syslog_vprintf(format, args);
    va_end(args);
    return result;
}

int syslog_vprintf(const char* format, va_list args)
{
    // Format before taking any lock; the buffer bounds the message whatever the arguments.
    std::array<char, kBufferSize> buffer{};
    if (format != nullptr) {
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
    }
    std::string message = buffer.data();
    CutLongLine(message);
    if (const SyslogSink send = sink.load()) {
        send(message);
        return 0;
    }

    SyslogState& state = State();
    const std::lock_guard guard(state.mutex);
    FixPathLocked(state);
    const std::string& path = state.path;

    try {
        Fundus::Util::ExclusiveFileLock lock(path);
        if (!lock.Lock(kLockWait)) {
            ReportToStderr(Formatted("opening logfile <%s> failed: %s", path, ErrnoText(EAGAIN)));
            return SYSLOG_OPEN_FAILED;
        }
        if (FileSize(path) >= SYSLOG_MAX_SIZE) {
            Rotate(path);
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            ReportToStderr(Formatted("opening logfile <%s> failed: %s", path, ErrnoText(errno)));
            return SYSLOG_OPEN_FAILED;
        }

        std::array<char, kBufferSize> line{};
        // One byte is kept back for the line end, so a cut line still ends the line.
        int length =
            std::snprintf(line.data(), line.size() - 1, "%s %5d.%-5d %ld(%s) %s %u : %s", TimeText().c_str(),
                          static_cast<int>(::getpid()), static_cast<int>(::gettid()), syslog_user_id(),
                          UserName().c_str(), kModuleId, state.counter++, message.c_str());
        length = std::min<int>(std::max(length, 0), static_cast<int>(line.size()) - 2);
        line[static_cast<std::size_t>(length)] = '\n';

        if (!Platform::WriteAll(fd, line.data(), static_cast<std::size_t>(length) + 1)) {
            ReportToStderr(Formatted("writing to logfile <%s> failed: %s", path, ErrnoText(errno)));
            ::close(fd);
            return SYSLOG_WRITE_FAILED;
        }
        if (::close(fd) != 0) {
            ReportToStderr(
                Formatted("Close of log file %s failed with error code %s", path, ErrnoText(errno)));
        }
        return 0;
    } catch (const std::system_error& error) {
        ReportToStderr(Formatted("opening logfile <%s> failed: %s", path, ErrnoText(error.code().value())));
        return SYSLOG_OPEN_FAILED;
    } catch (const std::exception& error) {
        ReportToStderr(Formatted("opening logfile <%s> failed: %s", path, error.what()));
        return SYSLOG_OPEN_FAILED;
    }
}

} // namespace SystemLog
