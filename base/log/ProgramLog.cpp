// Program log and performance log writers. Every line takes its own lock object on
// "<file>.lock", so writers of all processes and threads are serialised alike; the size test and
// the rotation happen under that lock, so a full file is rotated exactly once.
#include "base/log/ProgramLog.h"

#include "base/lock/FileLock.h"
#include "platform/FdWrite.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace ProgramLog {

namespace {

constexpr std::chrono::seconds kLockWait{1};

// Process-wide log settings. Every field is read and written only under mutex. The writers copy
// what they need under it and release it before any file work, so a slow disk never holds the
// mutex.
struct Settings
{
    std::mutex mutex;
    std::string logName;
    std::string logPath; // logName made absolute at the first write; empty until then
    int fileCount = kDefaultFileCount;
    std::uint32_t maxSize = kDefaultMaxSize;
    std::string role = "Server";
    bool performanceEnabled = false;
    std::string performanceName = "performance.log";
    // Cached absolute form of performanceName. It is fixed at the first performance write and
    // cleared by SetPerformanceLog, like logPath.
    std::string performancePath;
};

// A function-local static, so it is built on first use and its initialisation is thread-safe.
Settings& State()
{
    static Settings settings;
    return settings;
}

// Kept outside Settings as an atomic, so DebugLevel can be read on every call site without taking
// the mutex.
std::atomic<int> g_debugLevel{0};
// Shared by the program log and the performance log and never reset, so after the first report a
// failure on either file stays silent.
std::atomic<bool> g_failureReported{false};

// On error the name comes back unchanged. lexically_normal folds "/a/./b/../c" to "/a/c" without
// touching the disk.
std::string Absolute(const std::string& name)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(name, error);
    return error ? name : path.lexically_normal().string();
}

// Logging must never take the caller down; the first failure is told once, the rest dropped.
void ReportFailureOnce(const std::string& path, const std::string& reason)
{
    // exchange returns the old value, so only the one caller that flips false to true writes, even
    // when threads race.
    if (!g_failureReported.exchange(true)) {
        const std::string text = "Cannot write to log file '" + path + "': " + reason +
                                 " (lines are dropped; further failures are not reported)\n";
        Platform::WriteAll(STDERR_FILENO, text.data(), text.size());
    }
}

// Appends text with one write to an O_APPEND descriptor, so a line is never torn.
void AppendToFile(const std::string& path, const std::string& text)
{
    // The file is opened per line. After another process renamed it away in a rotation, O_CREAT
    // makes a fresh file at the path.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "cannot open");
    }
    const bool written = Platform::WriteAll(fd, text.data(), text.size());
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    ::close(fd);
    if (!written) {
        throw std::system_error(error, std::generic_category(), "cannot write");
    }
}

// For example, with fileCount 3: L.3 is removed, then L.2 becomes L.3, then L.1 becomes L.2, then
// L becomes L.1. A count below 1 is treated as 1. The std::filesystem calls throw on failure, and
// WriteLocked catches it.
void RotateFiles(const std::string& path, int fileCount)
{
    namespace fs = std::filesystem;
    const int count = std::max(fileCount, 1);
    const auto backup = [&path](int n) { return fs::path(path + "." + std::to_string(n)); };
    if (fs::exists(backup(count))) {
        fs::remove(backup(count));
    }
    for (int n = count - 1; n >= 1; --n) {
        if (fs::exists(backup(n))) {
            fs::rename(backup(n), backup(n + 1));
        }
    }
    // The live file is moved last, so the following AppendToFile recreates it empty.
    fs::rename(path, backup(1));
}

void WriteLocked(const std::string& path, const std::string& line, bool rotate, int fileCount,
                 std::uint32_t maxSize)
{
    try {
        Fundus::Util::ExclusiveFileLock lock(path);
        if (!lock.Lock(kLockWait)) {
            return; // a stuck writer must not block request threads; the line is lost
        }
        // Only the program log rotates. The performance log passes false and its limits are
        // ignored.
        if (rotate) {
            std::error_code error;
            // A missing file yields an error, so it is not rotated. The test is strictly greater:
            // with maxSize 100, a 100-byte file still takes the next line (107 bytes), and the
            // write after that rotates.
            const auto size = std::filesystem::file_size(path, error);
            if (!error && size > maxSize) {
                RotateFiles(path, fileCount);
            }
        }
        // Still under the same lock as the size test, so the line lands in the fresh file and no
        // other writer rotates in between.
        AppendToFile(path, line + "\n");
    } catch (const std::exception& error) {
        // Lock, filesystem and open/write failures all end here as one stderr report.
        ReportFailureOnce(path, error.what());
    }
}

} // namespace

// Clearing logPath makes the new name resolve against the current folder at the next write, not
// now.
void SetLogFile(const std::string& name, int fileCount, std::uint32_t maxSize)
{
    Settings& s = State();
    const std::lock_guard guard(s.mutex);
    s.logName = name;
    s.logPath.clear();
    s.fileCount = fileCount;
    s.maxSize = maxSize;
}

std::string LogFileName()
{
    Settings& s = State();
    const std::lock_guard guard(s.mutex);
    return s.logName;
}

void SetRole(const std::string& role)
{
    Settings& s = State();
    const std::lock_guard guard(s.mutex);
    s.role = role;
}

std::string Role()
{
    Settings& s = State();
    const std::lock_guard guard(s.mutex);
    return s.role;
}

void SetDebugLevel(int level)
{
    g_debugLevel.store(level);
}

int DebugLevel()
{
    return g_debugLevel.load();
}

void SetPerformanceLog(bool enabled, const std::string& fileName)
{
    Settings& s = State();
    const std::lock_guard guard(s.mutex);
    s.performanceEnabled = enabled;
    s.performanceName = fileName;
    s.performancePath.clear();
}

// A name not yet written is resolved against the current folder now but not cached. If the folder
// changes before the first write, the path returned here can differ from the one later fixed.
std::vector<std::string> LogFilePaths()
{
    Settings& s = State();
    const std::lock_guard guard(s.mutex);
    std::vector<std::string> paths;
    if (!s.logName.empty() && s.logName != "-") {
        paths.push_back(s.logPath.empty() ? Absolute(s.logName) : s.logPath);
    }
    if (s.performanceEnabled && !s.performanceName.empty()) {
        paths.push_back(s.performancePath.empty() ? Absolute(s.performanceName) : s.performancePath);
    }
    return paths;
}

// floor keeps the fraction within [0, 1 s) even before the epoch. duration_cast drops anything
// finer than microseconds, so 125 ms gives 125000 and prints ".125000".
std::string FormatLogTime(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto sinceEpoch = time.time_since_epoch();
    const auto wholeSeconds = floor<seconds>(sinceEpoch);
    const auto fraction = duration_cast<microseconds>(sinceEpoch - wholeSeconds).count();
    const auto seconds = static_cast<std::time_t>(wholeSeconds.count());
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);

    std::array<char, 64> text{};
    const std::size_t n = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &utc);
    if (fraction != 0) {
        std::snprintf(text.data() + n, text.size() - n, ".%06ld", static_cast<long>(fraction));
    }
    return text.data();
}

std::string MakeLogPrefix(const std::string& context)
{
    std::string prefix = FormatLogTime(std::chrono::system_clock::now());
    prefix += " ";
    prefix += kVersion;
    prefix += "-" + std::to_string(kBuild) + " " + Role() + "(" + std::to_string(::getpid());
    if (!context.empty()) {
        prefix += "-" + context;
    }
    prefix += "): ";
    return prefix;
}

// The path and limits are copied under the mutex, and the file work runs after it is released, so
// the lock wait of up to a second does not block setters. The first writer fixes logPath for
// everyone.
void WriteLogLine(const std::string& line)
{
    std::string path;
    int fileCount = 0;
    std::uint32_t maxSize = 0;
    {
        Settings& s = State();
        const std::lock_guard guard(s.mutex);
        if (s.logName == "-") {
            return;
        }
        if (s.logName.empty()) {
            path.clear();
        } else {
            if (s.logPath.empty()) {
                s.logPath = Absolute(s.logName);
            }
            path = s.logPath;
        }
        fileCount = s.fileCount;
        maxSize = s.maxSize;
    }
    // Standard error mode takes no lock and never rotates. It uses one WriteAll per line.
    if (path.empty()) {
        const std::string text = line + "\n";
        Platform::WriteAll(STDERR_FILENO, text.data(), text.size());
        return;
    }
    WriteLocked(path, line, true, fileCount, maxSize);
}

void Log(const std::string& text)
{
    WriteLogLine(MakeLogPrefix("") + text);
}

void WritePerformanceLog(const std::string& line)
{
    std::string path;
    {
        Settings& s = State();
        const std::lock_guard guard(s.mutex);
        if (!s.performanceEnabled || s.performanceName.empty()) {
            return;
        }
        if (s.performancePath.empty()) {
            s.performancePath = Absolute(s.performanceName);
        }
        path = s.performancePath;
    }
    // No rotation, so fileCount and maxSize are passed as 0 and unused.
    WriteLocked(path, line, false, 0, 0);
}

} // namespace ProgramLog
