// The service run mode: the HTTP server on a thread of its own beside the session watchdog, with
// the forms engine's import of configuration packages started beside it, until the stop request.
#include "WebServer/RunModes/ServiceRunner.h"

#include "WebServer/EngineLink/EngineProcess.h"
#include "WebServer/EngineLink/TestEngineOverride.h"
#include "WebServer/Http/WebServer.h"
#include "WebServer/RunModes/CommandLine.h"
#include "WebServer/RunModes/DefaultHome.h"
#include "WebServer/RunModes/PackageImport.h"
#include "WebServer/RunModes/ProcessSettings.h"
#include "WebServer/RunModes/ServiceStop.h"
#include "WebServer/Sessions/SessionTable.h"
#include "WebServer/Sessions/WatchdogThread.h"
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/config/DataFolder.h"
#include "base/log/ProgramLog.h"

#include <atomic>
#include <chrono>
#include <thread>

using TealConfig::FirstFolderOf;
using TealConfig::GetConfigInt;

namespace TealProxy {
namespace {

using HttpServer::WebServer;

// Runs the server until it is cleared. A server that cannot start ends the service rather than
// leaving it running without one.
void HttpServerThread(WebServer& server, std::atomic<bool>& ended)
{
    ProgramLog::Log("Starting HTTP server");
    std::thread(RunPackageAutoImport).detach();
    try {
        server.start();
    } catch (const std::exception& error) {
        LogServerStartException(error);
        SignalServiceStop();
    }
    ProgramLog::Log("HTTP server stopped");
    ended = true;
}

void SetDefaultLogFile()
{
    if (!ProgramLog::LogFileName().empty()) {
        return;
    }
    const int maxSize = GetConfigInt(ConfigKeys::LogFileMaxSize, ConfigKeys::kLogFileMaxSize);
    const int fileCount = GetConfigInt(ConfigKeys::LogFileMaxNumber, ConfigKeys::kLogFileMaxNumber);
    // The log folder the service manager keeps for the service, else the working folder.
    const std::string folder = FirstFolderOf("LOGS_DIRECTORY");
    const std::string name = folder.empty() ? std::string("TealProxy.log") : folder + "/TealProxy.log";
    ProgramLog::SetLogFile(name, fileCount, static_cast<std::uint32_t>(maxSize));
}

} // namespace

bool RunServiceServer(const std::string& /*programPath*/)
{
    try {
        SetDefaultLogFile();
        ProcessSettings::serverMode = true;
        if (const std::string homeLine = UseDefaultHomeFolder(); !homeLine.empty()) {
            ProgramLog::Log(homeLine);
        }
        initEnginePath();
        HttpServer::UseTestEngineFromEnvironment();

        WebServer server;
        if (ProcessSettings::listenPort > 0) {
            server.set_listening_port(ProcessSettings::listenPort);
        }
        if (!ProcessSettings::listenGlobally) {
            server.set_listening_ip(ProcessSettings::listenAddress);
        }
        HttpServer::WatchdogThread watchdog;
        std::atomic<bool> serverEnded{false};
        std::thread serverThread(HttpServerThread, std::ref(server), std::ref(serverEnded));

        WaitForServiceStop();
        watchdog.Stop();
        ProgramLog::Log("Server is being terminated.");
        // A clear() before the server has begun to listen would be lost: wait until it runs or
        // has given up.
        while (!serverEnded && !server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Parked polls and sequenced calls would keep clear() waiting for their connections.
        HttpServer::closeAllSessions();
        server.clear();
        HttpServer::closeAllSessions();
        serverThread.join();
        return true;
    } catch (const CommandLine::help_exit&) {
    } catch (const CommandLine::CmdLineOptions::cmd_line_parse_error& error) {
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() + error.what());
    } catch (const std::exception& error) {
        LogInMainException(error);
    }
    return false;
}

} // namespace TealProxy
