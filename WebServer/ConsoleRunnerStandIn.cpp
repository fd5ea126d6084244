// Stand-in for the console runner until the HTTP front end exists: it only logs and returns.
#include "WebServer/ConsoleRunner.h"
#include "base/log/ProgramLog.h"

int RunConsoleServer(const std::string& /*programPath*/)
{
    ProgramLog::Log("Console runner not built yet: nothing to serve");
    return 0;
}
