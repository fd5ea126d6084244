// Ends a console front end whose program file's file system goes away (a removable or network
// volume unmounted under it): the process could no longer load its files. Watches the mount table.
#pragma once

#include "platform/mount/MountTable.h"
#include "platform/mount/MountWatcher.h"

#include <functional>
#include <memory>
#include <string>

namespace TealProxy {

class FileSystemWatchDog
{
public:
    virtual ~FileSystemWatchDog();
    FileSystemWatchDog(const FileSystemWatchDog&) = delete;
    FileSystemWatchDog& operator=(const FileSystemWatchDog&) = delete;

    // Called on the monitor thread with the mount table after each change.
    virtual void CheckMounts(const Platform::Mount::MountTable& table) = 0;

protected:
    FileSystemWatchDog() = default;
    // Starts the monitor when no watchdog of the process has one yet (only the first is
    // registered). Call at the end of the derived constructor.
    void StartMonitor();
    // Stops the monitor and waits for its thread. Call in the derived destructor.
    void StopMonitor();

private:
    std::unique_ptr<Platform::Mount::MountWatcher> monitor_;
};

class UnderlyingFileSystemWatchDog final : public FileSystemWatchDog
{
public:
    // Watches the mount that holds the running program.
    UnderlyingFileSystemWatchDog();
    // Watches `programPath` against `startTable` and calls `onGone` instead of ending the process;
    // no monitor is started.
    UnderlyingFileSystemWatchDog(std::string programPath, Platform::Mount::MountTable startTable,
                                 std::function<void()> onGone);
    ~UnderlyingFileSystemWatchDog() override;

    // When the program's mount is gone: log "Underlying file system has disappeared. Application
    // terminated." and end the process with exit code 0 at once (no clean-up: the other threads
    // are still running and the files may be unreachable).
    void CheckMounts(const Platform::Mount::MountTable& table) override;

private:
    std::string programPath_;
    Platform::Mount::MountTable startTable_;
    std::function<void()> onGone_;
};

} // namespace TealProxy
