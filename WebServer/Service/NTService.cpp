// The framework's command runner, foreground service run, state reports and control dispatch.
#include "WebServer/Service/NTService.h"

#include "WebServer/Service/ServiceStrings.h"
#include "base/log/ProgramLog.h"
#include "platform/ModulePath.h"
#include "platform/service/ControlSignals.h"
#include "platform/service/SystemdUnit.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace TealProxy::Service {

namespace {

// The object Instance() returns: each constructor sets it, so the last one built wins, and a
// destructor clears it only while it still points at that object.
CNTService* serviceInstance = nullptr;

// Turns a ServiceState value into the word the state log line uses; any other value reads
// "unknown".
const char* StateName(int state)
{
    switch (state) {
    case StateStopped:
        return "stopped";
    case StateStartPending:
        return "start pending";
    case StateStopPending:
        return "stop pending";
    case StateRunning:
        return "running";
    case StateContinuePending:
        return "continue pending";
    case StatePausePending:
        return "pause pending";
    case StatePaused:
        return "paused";
    default:
        return "unknown";
    }
}

} // namespace

CNTService::CNTService(std::string serviceName, std::string displayName, int controlsAccepted,
                       std::string description)
    : serviceName_(std::move(serviceName)), displayName_(std::move(displayName)),
      description_(std::move(description)), unitFolder_(Platform::Service::UnitFolder()),
      controlsAccepted_(controlsAccepted), eventLog_(serviceName_)
{
    serviceInstance = this;
}

CNTService::~CNTService()
{
    // The signal connection's callback captures this and calls HandleControl, so it is dropped
    // before the instance pointer is cleared and the members go.
    controlSignals_.reset();
    if (serviceInstance == this) {
        serviceInstance = nullptr;
    }
}

CNTService* CNTService::Instance()
{
    return serviceInstance;
}

int CNTService::RunServiceCommand(CNTServiceCommandLineInfo& info)
{
    // A name, display name or description from the command line replaces the constructor's only
    // when the matching take switch is set and the value is not empty; a new service name also
    // renames the event log's ident.
    if (takeServiceNameSwitch && !info.serviceName.empty()) {
        serviceName_ = info.serviceName;
        eventLog_.SetIdent(serviceName_);
    }
    if (takeDisplayNameSwitch && !info.displayName.empty()) {
        displayName_ = info.displayName;
    }
    if (takeDescriptionSwitch && !info.description.empty()) {
        description_ = info.description;
    }

    int error = 0;
    std::string message;
    bool ok = true;
    switch (info.shellCommand) {
    case ShellRunService:
    case ShellRunInConsole: // the service already runs in the foreground here
        // Here the result is the errno kept in lastError_ when the stop signals cannot be taken,
        // not 1; a run that returns normally gives 0.
        if (!RunAsService()) {
            error = lastError_;
        }
        return error;
    case ShellStart:
    case ShellPause:
    case ShellContinue:
    case ShellStop: {
        // Both tables are indexed by the shell command itself: entries 1 to 4 give the operation
        // SetServiceToStatus takes (0 start, 1 pause, 2 continue, 3 stop) and the failure string
        // for the message, and entry 0 is not used here.
        static constexpr int operations[] = {0, 0, 1, 2, 3};
        static constexpr int strings[] = {0, ServiceStrings::StartFailed, ServiceStrings::PauseFailed,
                                          ServiceStrings::ContinueFailed, ServiceStrings::StopFailed};
        // Polls the manager every 250 ms until the state is reached or info.timeout runs out.
        ok = SetServiceToStatus(operations[info.shellCommand], error, info.timeout, 250);
        if (!ok) {
            message = FormatServiceError(strings[info.shellCommand], error, false);
        }
        break;
    }
    case ShellInstall: {
        // The unit's command is rebuilt at each install: this program's path, then the switches
        // that renamed the service so the installed run takes the same names, then the service's
        // own command line when appendServiceCommandLine is set.
        binaryPath_.clear();
        binaryPath_.push_back(Platform::GetModuleFilePath());
        if (takeServiceNameSwitch && !info.serviceName.empty()) {
            binaryPath_.push_back("/SN:" + info.serviceName);
        }
        if (takeDisplayNameSwitch && !info.displayName.empty()) {
            binaryPath_.push_back("/SDN:" + info.displayName);
        }
        if (takeDescriptionSwitch && !info.description.empty()) {
            binaryPath_.push_back("/SD:" + info.description);
        }
        if (appendServiceCommandLine) {
            binaryPath_.insert(binaryPath_.end(), info.serviceCommandLine.begin(),
                               info.serviceCommandLine.end());
        }
        if (!info.userName.empty()) {
            accountName_ = info.userName;
            // The account is kept in accountName_ for Install, and the caller's copy is
            // overwritten with NULs of the same length so the record no longer holds it.
            info.userName.assign(info.userName.size(), '\0');
        }
        if (info.autoStart) {
            // A false autoStart leaves startType as it was set before, 3 (on demand) by default.
            startType = 2;
        }
        ok = Install(message, error);
        break;
    }
    case ShellRemove:
        ok = Uninstall(message, error, info.timeout);
        break;
    case ShellHelp:
        ShowHelp();
        return 0;
    default:
        return 0;
    }
    if (!info.silent && !message.empty()) {
        // A success message, such as where the unit went, goes to standard output; a failure goes
        // to standard error unless consoleMessages sends it to standard output too.
        FILE* const stream = ok || consoleMessages ? stdout : stderr;
        std::fprintf(stream, "%s\n", message.c_str());
        std::fflush(stream);
    }
    return ok ? 0 : 1;
}

bool CNTService::RegisterControlHandler()
{
    // Taken so the assignment cannot overlap ReportStatusFull, which reads controlSignals_ under
    // the same lock.
    std::lock_guard<std::mutex> guard(lock_);
    try {
        // Every signal taken becomes a stop request, whatever its number.
        controlSignals_ = std::make_unique<Platform::Service::ControlSignals>(
            [this](int) { HandleControl(ControlStop, 0, nullptr); });
    } catch (const std::system_error& failure) {
        // The errno of the failed connection is kept for RunServiceCommand to return.
        lastError_ = failure.code().value();
        return false;
    }
    return true;
}

bool CNTService::RunAsService()
{
    if (!RegisterControlHandler()) {
        return false;
    }
    // ServiceMain gets a one-entry argv holding the service name and ended by a null pointer; the
    // copy gives it a writable buffer that lives through the call.
    std::string name = serviceName_;
    char* argv[] = {name.data(), nullptr};
    // Returns after ServiceMain has returned and the stopped state has been reported; that report
    // still reaches the log because the signals stay connected until the next step.
    ServiceMainWrapper(1, argv);
    std::unique_ptr<Platform::Service::ControlSignals> signals;
    {
        std::lock_guard<std::mutex> guard(lock_);
        signals = std::move(controlSignals_);
    }
    // Destroyed outside the lock: a stop request still being handled may report its state.
    signals.reset();
    return true;
}

void CNTService::ServiceMainWrapper(int argc, char** argv)
{
    // A ServiceMain that returns normally stops with both exit codes 0; only a
    // CNTServiceTerminateException carries others.
    int win32ExitCode = 0;
    int serviceExitCode = 0;
    try {
        ServiceMain(argc, argv);
    } catch (const CNTServiceTerminateException& terminate) {
        win32ExitCode = terminate.win32ExitCode;
        serviceExitCode = terminate.serviceExitCode;
    }
    ReportStatusFull(StateStopped, 0, 0, 0, win32ExitCode, serviceExitCode);
}

void CNTService::ReportState(int state, int checkPoint, int waitHint, int controlsAccepted)
{
    ReportStatusFull(state, checkPoint, waitHint, controlsAccepted, 0, 0);
}

void CNTService::ReportCurrentState()
{
    // Passing -1 for check point, wait hint and controls keeps each as stored, so in a pending
    // state only the state is re-set; the state is unchanged, so no log line is written.
    ReportState(CurrentStatus().state, -1, -1, -1);
}

bool CNTService::ReportStatusFull(int state, int checkPoint, int waitHint, int controlsAccepted,
                                  int win32ExitCode, int serviceExitCode)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Kept so that a log line is written only when the state changes.
    const int previous = status_.state;
    status_.state = state;
    // Stopped takes the given exit codes and clears the progress fields; running and paused clear
    // both; a pending state keeps the check point unless one is given and clears the exit codes.
    if (state == StateStopped) {
        status_.checkPoint = 0;
        status_.waitHint = 0;
        status_.win32ExitCode = win32ExitCode;
        status_.serviceExitCode = serviceExitCode;
    } else if (state == StateRunning || state == StatePaused) {
        status_.checkPoint = 0;
        status_.waitHint = 0;
        status_.win32ExitCode = 0;
        status_.serviceExitCode = 0;
    } else {
        if (checkPoint != -1) {
            status_.checkPoint = checkPoint;
        }
        status_.win32ExitCode = 0;
        status_.serviceExitCode = 0;
    }
    // A wait hint other than -1 is stored after the branches, so it overrides the zero set above
    // even for a stopped or running state: ReportState(StateRunning, 0, 3000, -1) leaves waitHint
    // 3000.
    if (waitHint != -1) {
        status_.waitHint = waitHint;
    }
    if (controlsAccepted != -1) {
        controlsAccepted_ = controlsAccepted;
    }
    const bool pending = state == StateStartPending || state == StateStopPending ||
                         state == StateContinuePending || state == StatePausePending;
    // controlsAccepted_ keeps the accepted set across a pending phase: a StateStopPending report
    // shows 0, and the next StateRunning report shows the stored set again.
    status_.controlsAccepted = pending ? 0 : controlsAccepted_;

    // The service manager learns the state from the process itself; the report goes to the log
    // while the service runs (the stop signals are connected).
    if (controlSignals_ == nullptr) {
        // The status is still updated when nothing is connected; false only tells the caller that
        // no report was written.
        return false;
    }
    if (state != previous) {
        std::string line = std::string("Service state: ") + StateName(state);
        // Exit codes are added only when stopping with a nonzero one, as in "Service state:
        // stopped (exit codes 0, 3)".
        if (state == StateStopped && (win32ExitCode != 0 || serviceExitCode != 0)) {
            line += " (exit codes " + std::to_string(win32ExitCode) + ", " + std::to_string(serviceExitCode) +
                    ")";
        }
        ProgramLog::Log(line);
    }
    return true;
}

ServiceStatus CNTService::CurrentStatus() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return status_;
}

int CNTService::HandleControl(int control, int eventType, void* eventData)
{
    // With the default ignoredControl 0, which no named control uses, every named control is
    // dispatched.
    if (control == ignoredControl) {
        return kCallNotImplemented;
    }
    int result = 0;
    switch (control) {
    case ControlStop:
        OnStop();
        break;
    case ControlPause:
        OnPause();
        break;
    case ControlContinue:
        OnContinue();
        break;
    case ControlInterrogate:
        OnInterrogate();
        break;
    case ControlShutdown:
        OnShutdown();
        break;
    case ControlParamChange:
        OnParamChange();
        break;
    case ControlNetBindAdd:
        OnNetBindAdd();
        break;
    case ControlNetBindRemove:
        OnNetBindRemove();
        break;
    case ControlNetBindEnable:
        OnNetBindEnable();
        break;
    case ControlNetBindDisable:
        OnNetBindDisable();
        break;
    case ControlDeviceEvent:
        result = OnDeviceEvent(eventType, eventData);
        break;
    case ControlHardwareProfileChange:
        result = OnHardwareProfileChange(eventType, eventData);
        break;
    case ControlPowerEvent:
        result = OnPowerEvent(eventType, eventData);
        break;
    default:
        // Any number outside the named controls goes to OnCustomControl.
        OnCustomControl(control);
        break;
    }
    // Every handled control ends with the current state re-reported; when a handler already
    // reported a new state through ReportState, this repeats it without a second log line.
    ReportCurrentState();
    return result;
}

void CNTService::OnStop()
{
    // The event id goes through MapEventId in ReportEvent, and nothing is written when useEventLog
    // is off.
    ReportEvent(Platform::Service::EventType::Information, 0x40000003, {displayName_});
}

void CNTService::OnPause()
{
    ReportEvent(Platform::Service::EventType::Information, 0x40000004, {displayName_});
}

void CNTService::OnContinue()
{
    ReportEvent(Platform::Service::EventType::Information, 0x40000005, {displayName_});
}

void CNTService::OnInterrogate()
{
    ReportCurrentState();
}

void CNTService::OnShutdown()
{
    ReportEvent(Platform::Service::EventType::Information, 0x40000009, {displayName_});
}

std::string CNTService::GetSystemErrorText(int errorCode) const
{
    // The C library's text for an errno, such as "No such file or directory" for ENOENT.
    return std::generic_category().message(errorCode);
}

std::string CNTService::FormatServiceError(int stringId, int errorCode, bool eventForm) const
{
    return FormatServiceError(stringId, errorCode, eventForm, {});
}

std::string CNTService::FormatServiceError(int stringId, int errorCode, bool eventForm,
                                           const std::string& subject) const
{
    // Every form is built from the decimal code, its system text and the string id mapped through
    // MapMessageId; codeAndText is the CodeAndText string, also mapped, filled with the code and
    // the system text.
    std::string code = std::to_string(errorCode);
    const int id = MapMessageId(stringId);
    std::string codeAndText = ServiceStrings::Format(MapMessageId(ServiceStrings::CodeAndText), code,
                                                     GetSystemErrorText(errorCode));
    if (eventForm) {
        // Event form: 0 gives the bare code, 2 the system text, and any other mode the combined
        // piece; the subject is not used.
        switch (eventMessageMode) {
        case 0:
            return code;
        case 2:
            return GetSystemErrorText(errorCode);
        default:
            return codeAndText;
        }
    }
    // Message form: 0, 1 and 2 give the code, the combined piece and the system text; 3 and 5 fill
    // the string id with the code or the system text, 4 and any other mode with the combined
    // piece, each with the subject as the second insert.
    switch (errorMessageMode) {
    case 0:
        return code;
    case 1:
        return codeAndText;
    case 2:
        return GetSystemErrorText(errorCode);
    case 3:
        return ServiceStrings::Format(id, code, subject);
    case 5:
        return ServiceStrings::Format(id, GetSystemErrorText(errorCode), subject);
    default:
        return ServiceStrings::Format(id, codeAndText, subject);
    }
}

void CNTService::ReportEvent(Platform::Service::EventType type, std::uint32_t eventId,
                             const std::vector<std::string>& inserts)
{
    if (useEventLog) {
        eventLog_.Report(type, MapEventId(eventId), inserts);
    }
}

} // namespace TealProxy::Service
