// Stand-in for the service runner until the HTTP front end exists: it only logs and waits for
// the stop request, so that the service starts, reports its states and stops cleanly.
#include "WebServer/ServiceRunner.h"
#include "WebServer/ServiceStop.h"
#include "base/log/ProgramLog.h"

bool RunServiceServer(const std::string& /*programPath*/)
{
    ProgramLog::Log("Service runner not built yet: waiting for the stop request");
    WaitForServiceStop();
    return true;
}
