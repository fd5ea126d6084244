// Start and stop sequence of the program's service.
#include "WebServer/Service/TealService.h"

#include "WebServer/RunModes/ServiceRunner.h"
#include "WebServer/RunModes/ServiceStop.h"
#include "base/log/ProgramLog.h"
#include "platform/ModulePath.h"

#include <chrono>
#include <thread>

namespace TealProxy::Service {

CTealService::CTealService() : CNTService(kServiceName, kDisplayName, ControlStop, kDescription)
{
    startType = 3;
    errorControl = 1;
    // The service keeps its data in /var/lib/tealproxy and its log in /var/log/tealproxy unless
    // the configuration or the command line says otherwise (see RunServiceServer).
    SetManagedDirectories(kStateFolderName, kLogsFolderName);
}

void CTealService::ServiceMain(int /*argc*/, char** /*argv*/)
{
    using Platform::Service::EventType;
    ProgramLog::Log("START request received");
    ReportState(StateStartPending, 1, 200, -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ReportState(StateRunning, 0, 0, -1);
    ReportEvent(EventType::Information, 0x40000001, {DisplayName()});
    // The service manager here passes no start parameters, so there is no second command-line
    // processing.
    RunServiceServer(Platform::GetModuleFilePath());
    ReportState(StateStopPending, 1, 200, -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ReportEvent(EventType::Information, 0x40000003, {DisplayName()});
}

void CTealService::OnStop()
{
    ProgramLog::Log("STOP request received");
    SignalServiceStop();
}

} // namespace TealProxy::Service
