// Mount-table watchdog of the console front end.
#include "WebServer/RunModes/FileSystemWatchDog.h"

#include "base/log/ProgramLog.h"
#include "platform/ModulePath.h"

#include <atomic>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace TealProxy {

namespace {

// Set by the first watchdog that starts a monitor.
std::atomic<bool> monitorTaken{false};

// Resolves symbolic links in the program file's path so it can be matched against mount points; if
// canonical fails, the unresolved module path is used as is.
std::string ResolvedProgramPath()
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::canonical(Platform::GetModuleFilePath(), error);
    return error ? Platform::GetModuleFilePath() : path.string();
}

} // namespace

FileSystemWatchDog::~FileSystemWatchDog() = default;

void FileSystemWatchDog::StartMonitor()
{
    bool expected = false;
    // Only the watchdog that flips the process-wide flag from false to true starts a monitor;
    // every later one returns without a watcher.
    if (!monitorTaken.compare_exchange_strong(expected, true)) {
        return;
    }
    try {
        // The callback parses the mount-table text and passes the table to the derived
        // CheckMounts, so the derived object must be fully built before this runs.
        monitor_ = std::make_unique<Platform::Mount::MountWatcher>(
            [this](const std::string& text) { CheckMounts(Platform::Mount::ParseMountInfo(text)); });
    } catch (const std::system_error& failure) {
        // Without the mount table there is nothing to watch; the front end runs on.
        ProgramLog::Log(std::string("Drive watchdog not started: ") + failure.what());
    }
}

void FileSystemWatchDog::StopMonitor()
{
    if (monitor_) {
        monitor_.reset();
        // Only a watchdog that owns a monitor clears the flag, so another watchdog may start one
        // afterwards.
        monitorTaken = false;
    }
}

// The mount table read here is the baseline that later tables are compared against; losing the
// program's mount ends the process with exit code 0.
UnderlyingFileSystemWatchDog::UnderlyingFileSystemWatchDog()
    : programPath_(ResolvedProgramPath()),
      startTable_(Platform::Mount::ParseMountInfo(Platform::Mount::ReadMountInfo())),
      onGone_([] { ::_exit(0); })
{
    StartMonitor();
}

UnderlyingFileSystemWatchDog::UnderlyingFileSystemWatchDog(std::string programPath,
                                                           Platform::Mount::MountTable startTable,
                                                           std::function<void()> onGone)
    : programPath_(std::move(programPath)), startTable_(std::move(startTable)), onGone_(std::move(onGone))
{
}

UnderlyingFileSystemWatchDog::~UnderlyingFileSystemWatchDog()
{
    StopMonitor();
}

void UnderlyingFileSystemWatchDog::CheckMounts(const Platform::Mount::MountTable& table)
{
    if (Platform::Mount::HoldingMountGone(startTable_, table, programPath_)) {
        ProgramLog::Log("Underlying file system has disappeared. Application terminated.");
        onGone_();
    }
}

} // namespace TealProxy
