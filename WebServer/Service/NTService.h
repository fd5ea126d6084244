// The service framework: runs the process as the service (in the foreground under the service
// manager, SIGTERM/SIGINT as the stop request), installs and removes it as a unit of the service
// manager, reports its state and dispatches control requests to overridable handlers. A derived
// class names the service and supplies ServiceMain and OnStop.
#pragma once

#include "WebServer/Service/ServiceCommandLineInfo.h"
#include "platform/service/EventLog.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Platform::Service {
class ControlSignals;
}

namespace TealProxy::Service {

// Service states as reported.
enum ServiceState : int
{
    StateStopped = 1,
    StateStartPending = 2,
    StateStopPending = 3,
    StateRunning = 4,
    StateContinuePending = 5,
    StatePausePending = 6,
    StatePaused = 7
};

// Control requests.
enum ServiceControl : int
{
    ControlStop = 1,
    ControlPause = 2,
    ControlContinue = 3,
    ControlInterrogate = 4,
    ControlShutdown = 5,
    ControlParamChange = 6,
    ControlNetBindAdd = 7,
    ControlNetBindRemove = 8,
    ControlNetBindEnable = 9,
    ControlNetBindDisable = 10,
    ControlDeviceEvent = 11,
    ControlHardwareProfileChange = 12,
    ControlPowerEvent = 13
};

// Answer to a control equal to the ignored control.
constexpr int kCallNotImplemented = 120;

// Thrown by a ServiceMain that wants to stop with particular exit codes.
struct CNTServiceTerminateException
{
    int win32ExitCode = 0;
    int serviceExitCode = 0;
};

struct ServiceStatus
{
    int state = StateStopped;
    int checkPoint = 0;
    int waitHint = 0;
    int controlsAccepted = 0; // as reported: 0 while a change is pending
    int win32ExitCode = 0;
    int serviceExitCode = 0;
};

class CNTService
{
public:
    CNTService(std::string serviceName, std::string displayName, int controlsAccepted,
               std::string description);
    virtual ~CNTService();
    CNTService(const CNTService&) = delete;
    CNTService& operator=(const CNTService&) = delete;

    // The one service object of the process (null when none exists).
    static CNTService* Instance();

    // Runs a service command; 0, or 1 after a failed start, stop, pause, continue, install or remove
    // (the errno of the failure when running the service fails). For those commands a failure
    // message goes to standard output (consoleMessages) or standard error unless the record says
    // silent; install reports where it wrote the unit and how it is started on standard output.
    int RunServiceCommand(CNTServiceCommandLineInfo& info);

    // Runs ServiceMain in the foreground with the stop signals connected; false with lastError()
    // when the signals could not be taken.
    virtual bool RunAsService();
    virtual bool Install(std::string& message, int& error);
    virtual bool Uninstall(std::string& message, int& error, int timeout);
    // operation 0 start, 1 pause, 2 continue, 3 stop.
    virtual bool SetServiceToStatus(int operation, int& error, int timeout, int pollInterval);

    virtual void ReportState(int state, int checkPoint, int waitHint, int controlsAccepted);
    virtual void ReportCurrentState();
    virtual bool ReportStatusFull(int state, int checkPoint, int waitHint, int controlsAccepted,
                                  int win32ExitCode, int serviceExitCode);
    virtual int HandleControl(int control, int eventType, void* eventData);

    virtual void ServiceMain(int argc, char** argv) {}
    virtual void OnStop();
    virtual void OnPause();
    virtual void OnContinue();
    virtual void OnInterrogate();
    virtual void OnShutdown();
    virtual void OnParamChange() {}
    virtual int OnHardwareProfileChange(int eventType, void* eventData) { return 0; }
    virtual int OnPowerEvent(int eventType, void* eventData) { return 0; }
    virtual void OnNetBindAdd() {}
    virtual void OnNetBindRemove() {}
    virtual void OnNetBindEnable() {}
    virtual void OnNetBindDisable() {}
    virtual int OnDeviceEvent(int eventType, void* eventData) { return 0; }
    virtual void OnCustomControl(int control) {}
    virtual void ShowHelp() {}

    // `eventForm` false: by errorMessageMode (4: string id with %1 = "<code>, <system text>");
    // true: by eventMessageMode (1: "<code>, <system text>").
    virtual std::string FormatServiceError(int stringId, int errorCode, bool eventForm) const;
    // The same with %2 of the string filled with the subject (the unit file or folder concerned).
    std::string FormatServiceError(int stringId, int errorCode, bool eventForm,
                                   const std::string& subject) const;
    virtual int MapMessageId(int id) const { return id; }
    virtual std::uint32_t MapEventId(std::uint32_t id) const { return id; }
    // strerror's text of the code.
    virtual std::string GetSystemErrorText(int errorCode) const;

    ServiceStatus CurrentStatus() const;
    const std::string& DisplayName() const { return displayName_; }
    const std::string& Description() const { return description_; }

    // The folder the unit file is written to and removed from.
    void SetUnitFolder(std::filesystem::path folder) { unitFolder_ = std::move(folder); }
    const std::filesystem::path& UnitFolder() const { return unitFolder_; }
    // The folder the service starts in (default: the current folder at install).
    void SetWorkingDirectory(std::filesystem::path folder) { workingDirectory_ = std::move(folder); }
    // The names of the state and log folders the service manager keeps for the service (below
    // /var/lib and /var/log); empty: none (the default).
    void SetManagedDirectories(std::string state, std::string logs)
    {
        stateDirectory_ = std::move(state);
        logsDirectory_ = std::move(logs);
    }
    // The program and its arguments as the unit starts it (built by RunServiceCommand).
    const std::vector<std::string>& BinaryPath() const { return binaryPath_; }

    // Install fields and message forms; set by the derived class or by the caller before
    // RunServiceCommand.
    int startType = 3; // 3 on demand, 2 automatic
    int errorControl = 0;
    int errorMessageMode = 4;
    int eventMessageMode = 1;
    bool useEventLog = true;
    int ignoredControl = 0;
    bool appendServiceCommandLine = false;
    bool takeServiceNameSwitch = false;
    bool takeDescriptionSwitch = false;
    bool takeDisplayNameSwitch = false;
    bool consoleMessages = false;

protected:
    // Writes an event when useEventLog is set.
    void ReportEvent(Platform::Service::EventType type, std::uint32_t eventId,
                     const std::vector<std::string>& inserts);
    // Connects the stop signals; false when they cannot be taken.
    virtual bool RegisterControlHandler();
    // Registration, ServiceMain, the final stopped report.
    void ServiceMainWrapper(int argc, char** argv);

private:
    void WipeAccount();
    bool WaitForState(bool running, int& error, int timeout, int pollInterval);

    std::string serviceName_;
    std::string displayName_;
    std::string description_;
    std::string accountName_;
    std::filesystem::path unitFolder_;
    std::filesystem::path workingDirectory_;
    std::string stateDirectory_;
    std::string logsDirectory_;
    std::vector<std::string> binaryPath_;
    int lastError_ = 0;

    // Guards the status and the controls accepted: the service's main thread and the thread that
    // takes the control signals both report through it; nothing else is locked while it is held.
    mutable std::mutex lock_;
    ServiceStatus status_;
    int controlsAccepted_ = 0;
    std::unique_ptr<Platform::Service::ControlSignals> controlSignals_;
    Platform::Service::EventLogWriter eventLog_;
};

} // namespace TealProxy::Service
