// Administration of the service from outside its run: install and remove its unit, drive it to a
// state through the service manager.
#include "WebServer/Http/ConnectionPlan.h"
#include "WebServer/Service/NTService.h"
#include "WebServer/Service/ServiceStrings.h"
#include "platform/service/Systemctl.h"
#include "platform/service/SystemdUnit.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

using Platform::Service::EventType;
using Platform::Service::UnitFolderStore;

namespace TealProxy::Service {

namespace Systemctl = Platform::Service::Systemctl;

// Overwrites the stored account name's characters with NULs before emptying it; Install calls it
// on each of its paths, so every install needs the user name given again.
void CNTService::WipeAccount()
{
    accountName_.assign(accountName_.size(), '\0');
    accountName_.clear();
}

bool CNTService::Install(std::string& message, int& error)
{
    message.clear();
    error = 0;
    const UnitFolderStore store(unitFolder_);
    // CheckFolder gives an errno, 0 when the unit folder may be used; any other goes into the
    // message with the folder's path.
    error = store.CheckFolder(true);
    if (error != 0) {
        WipeAccount();
        message =
            FormatServiceError(ServiceStrings::InstallOpenManager, error, false, store.Folder().string());
        return false;
    }

    Platform::Service::UnitDescription unit;
    unit.description = description_.empty() ? displayName_ : description_;
    unit.command = binaryPath_;
    // The account reaches the unit only through this copy, since accountName_ is wiped a few steps
    // below.
    unit.user = accountName_;
    unit.stateDirectory = stateDirectory_;
    unit.logsDirectory = logsDirectory_;
    // Only startType 2 makes the unit start automatically; 3 or any other value leaves it to be
    // started by hand.
    unit.startAutomatically = startType == 2;
    // A descriptor for every connection the pools let in: the program raises its soft limit to this.
    unit.openFiles = TealProxy::HttpServer::kServiceOpenFiles;
    // When the current folder cannot be read, current_path yields an empty path and the unit gets
    // that.
    std::error_code ignored;
    unit.workingDirectory =
        workingDirectory_.empty() ? std::filesystem::current_path(ignored) : workingDirectory_;
    WipeAccount();
    std::string text;
    try {
        text = Platform::Service::RenderServiceUnit(unit);
    } catch (const std::invalid_argument&) {
        // A unit the renderer rejects counts as EINVAL and skips Create, so it is reported like a
        // failed create, with the unit's path.
        error = EINVAL;
    }
    if (error == 0) {
        error = store.Create(serviceName_, text);
    }
    if (error != 0) {
        message = FormatServiceError(ServiceStrings::InstallCreateService, error, false,
                                     store.UnitPath(serviceName_).string());
        if (error == EEXIST) {
            // The one way on: a service is installed once, and a new command line needs the old unit gone.
            message += ": the service is installed already; tealproxy --uninstall removes it";
        }
        return false;
    }
    // The manager is reloaded only when the unit went into the folder it reads.
    if (store.IsManagerFolder()) {
        Systemctl::Reload();
    }
    ReportEvent(EventType::Information, 0x40000002, {displayName_});
    message = "Installed the systemd unit " + store.UnitPath(serviceName_).string() +
              "\nStart the service with: systemctl start " + serviceName_;
    return true;
}

bool CNTService::WaitForState(bool running, int& error, int timeout, int pollInterval)
{
    // A timeout of -1 waits without limit; otherwise the deadline is checked before each sleep, so
    // with timeout 1000 and pollInterval 250 it gives up at the first check past 1000 ms, about
    // 1250 ms in.
    const auto start = std::chrono::steady_clock::now();
    while (Systemctl::IsRunning(serviceName_) != running) {
        if (timeout != -1 && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeout)) {
            error = ETIMEDOUT;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pollInterval));
    }
    return true;
}

bool CNTService::Uninstall(std::string& message, int& error, int timeout)
{
    message.clear();
    error = 0;
    const UnitFolderStore store(unitFolder_);
    error = store.CheckFolder(false);
    if (error != 0) {
        message =
            FormatServiceError(ServiceStrings::UninstallOpenManager, error, false, store.Folder().string());
        // The event carries the event form of the error, without the subject, while the console
        // message carries the path.
        ReportEvent(EventType::Error, 0xC0000006,
                    {FormatServiceError(ServiceStrings::UninstallOpenManager, error, true)});
        return false;
    }
    error = store.Find(serviceName_);
    if (error != 0) {
        message = FormatServiceError(ServiceStrings::UninstallOpenService, error, false,
                                     store.UnitPath(serviceName_).string());
        ReportEvent(EventType::Error, 0xC0000007,
                    {FormatServiceError(ServiceStrings::UninstallOpenService, error, true)});
        return false;
    }
    // Only the service manager's own folder holds units it may be running.
    const bool running = store.IsManagerFolder() && Systemctl::IsRunning(serviceName_);
    if (running) {
        // A failed stop request only sets the message; the wait still decides, and the steps after
        // it overwrite the message on the way to success or failure.
        if (Systemctl::RequestStop(serviceName_) != 0) {
            message = FormatServiceError(ServiceStrings::UninstallStopService, EIO, false);
        }
        // The stop must finish before the unit file goes; on timeout the unit stays and the error
        // is ETIMEDOUT.
        if (!WaitForState(false, error, timeout, 250)) {
            message = FormatServiceError(ServiceStrings::UninstallWaitForStop, error, false);
            return false;
        }
    }
    error = store.Remove(serviceName_);
    if (error != 0) {
        message = FormatServiceError(ServiceStrings::UninstallDeleteService, error, false,
                                     store.UnitPath(serviceName_).string());
        ReportEvent(EventType::Error, 0xC0000008,
                    {FormatServiceError(ServiceStrings::UninstallDeleteService, error, true)});
        return false;
    }
    if (store.IsManagerFolder()) {
        Systemctl::Reload();
    }
    // The message tells whether the service had to be stopped first.
    message = (running ? "Stopped the service and removed its systemd unit " : "Removed the systemd unit ") +
              store.UnitPath(serviceName_).string();
    return true;
}

bool CNTService::SetServiceToStatus(int operation, int& error, int timeout, int pollInterval)
{
    error = 0;
    const UnitFolderStore store(unitFolder_);
    // No console message is built here; a failure reaches RunServiceCommand through error and goes
    // to the event log.
    error = store.CheckFolder(false);
    if (error != 0) {
        ReportEvent(EventType::Error, 0xC0000006,
                    {FormatServiceError(ServiceStrings::StatusOpenManager, error, true)});
        return false;
    }
    error = store.Find(serviceName_);
    if (error != 0) {
        ReportEvent(EventType::Error, 0xC0000007,
                    {FormatServiceError(ServiceStrings::StatusOpenService, error, true)});
        return false;
    }
    // The service has no paused state here.
    if (operation == 1 || operation == 2) {
        // Pause and continue fail with ENOTSUP once the unit is found.
        error = ENOTSUP;
        ReportEvent(
            EventType::Error, operation == 1 ? 0xC000000D : 0xC000000C,
            {FormatServiceError(operation == 1 ? ServiceStrings::StatusPause : ServiceStrings::StatusContinue,
                                error, true)});
        return false;
    }
    const bool toRunning = operation == 0;
    // Already in the wanted state: success without a call to systemctl.
    if (Systemctl::IsRunning(serviceName_) == toRunning) {
        return true;
    }
    // The start does not block, so reaching the running state is left to WaitForState below.
    const int status = toRunning ? Systemctl::Run({"start", "--no-block", serviceName_ + ".service"})
                                 : Systemctl::RequestStop(serviceName_);
    if (status != 0) {
        // A negative status becomes ENOENT and any other nonzero one EIO.
        error = status < 0 ? ENOENT : EIO;
        ReportEvent(EventType::Error, toRunning ? 0xC000000A : 0xC000000B,
                    {FormatServiceError(toRunning ? ServiceStrings::StatusStart : ServiceStrings::StatusStop,
                                        error, true)});
        return false;
    }
    if (!WaitForState(toRunning, error, timeout, pollInterval)) {
        // The second insert is the wanted state's number, 4 for running or 1 for stopped.
        ReportEvent(EventType::Error, 0xC000000E,
                    {FormatServiceError(ServiceStrings::StatusWait, error, true),
                     std::to_string(toRunning ? StateRunning : StateStopped)});
        return false;
    }
    return true;
}

} // namespace TealProxy::Service
