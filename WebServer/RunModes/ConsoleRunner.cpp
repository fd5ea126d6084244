// The console run mode: the HTTP server on the main thread, the session watchdog and one companion
// thread, either the console command loop or the link to the launcher that started us.
#include "WebServer/RunModes/ConsoleRunner.h"

#include "WebServer/Common/Terminate.h"
#include "WebServer/EngineLink/EngineProcess.h"
#include "WebServer/EngineLink/TestEngineOverride.h"
#include "WebServer/Http/WebServer.h"
#include "WebServer/RunModes/CommandLine.h"
#include "WebServer/RunModes/DefaultHome.h"
#include "WebServer/RunModes/ProcessSettings.h"
#include "WebServer/Sessions/SessionTable.h"
#include "WebServer/Sessions/SessionWatchdog.h"
#include "WebServer/Sessions/WatchdogThread.h"
#include "base/config/FolderSettings.h"
#include "base/log/ProgramLog.h"
#include "platform/service/ControlSignals.h"
#include "wire/WireFraming.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace TealProxy {
namespace {

using HttpServer::WebServer;

// What the runner shares with its companion thread, which may outlive a failed start.
struct ConsoleServer
{
    WebServer server;
    std::atomic<bool> startFailed{false};
    std::atomic<bool> launcherUnreachable{false};
    // Where browsers' files go, or that file operations are off ("" for a console).
    std::string homeLine;
};

// The start URL once the server listens ("" when it could not start); only then does the log say
// that it started. The host is the loopback address even when the server listens on every
// interface: the browser that opens it runs here.
std::string GetServerUrl(const ConsoleServer& console)
{
    // A port given on the command line is known before the server listens: the server reports
    // running only once its listening socket exists, and a URL printed earlier could be refused.
    int port = 0;
    while ((port = console.server.get_listening_port()) == 0 || !console.server.is_running()) {
        if (console.startFailed) {
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() + "TEAL Forms Web Server started");
    return "http://" + ProcessSettings::listenAddress + ":" + std::to_string(port) + "/" +
           ProcessSettings::startPage;
}

// Where the program log goes, for the start-up lines of a server.
std::string LogDestination()
{
    const std::string name = ProgramLog::LogFileName();
    if (name == "-") {
        return "nowhere (switched off)";
    }
    if (name.empty()) {
        return "standard error";
    }
    return std::filesystem::absolute(name).string();
}

void CommandLineInterfaceLoop(const std::shared_ptr<ConsoleServer>& console)
{
    const std::string url = GetServerUrl(*console);
    if (url.empty()) {
        return;
    }
    std::cout << url << std::endl;
    // The browser pages are installed apart from this program: a fresh build has none, and the URL
    // would answer 404 with nothing to say why.
    if (const std::filesystem::path page =
            std::filesystem::path(GetDocumentRoot()) / ProcessSettings::startPage;
        !std::filesystem::exists(page)) {
        std::cout << "No start page at " << std::filesystem::absolute(page).lexically_normal().string()
                  << ": the editor's browser pages are installed separately; put them there or name "
                     "their folder with -f"
                  << std::endl;
    }
    if (ProcessSettings::serverMode) {
        // A server has no command loop; whoever started it learns where it answers and logs, and
        // where its browsers' files go.
        std::cout << "Log: " << LogDestination() << std::endl;
        if (!console->homeLine.empty()) {
            std::cout << console->homeLine << std::endl;
        }
        return;
    }
    if (!ProcessSettings::cliEnabled) {
        return;
    }
    std::cout << "Type \"exit\" to quit this program" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "exit") {
            Terminate("CLI");
        }
        if (line == "eexit") {
            std::cout.flush();
            std::_Exit(0);
        }
        if (!line.empty()) {
            ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() + "invalid command \"" + line +
                                     "\": \"exit\" ends the program");
        }
    }
    // Started under nohup, in the background or with input from /dev/null, the input ends at once:
    // the console goes on serving until it is stopped.
    ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() +
                             "Standard input ended: serving on until Ctrl-C or SIGTERM");
}

void StandaloneLauncherLink(const std::shared_ptr<ConsoleServer>& console)
{
    const std::string url = GetServerUrl(*console);
    if (url.empty()) {
        return;
    }
    const UniqueFd link = connectSocket(static_cast<std::uint16_t>(ProcessSettings::standalonePort));
    if (!link) {
        // Nobody would ever learn the URL: the start has failed.
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() +
                                 "Cannot hand the URL to the launcher on port " +
                                 std::to_string(ProcessSettings::standalonePort) + ": nothing answers there");
        console->launcherUnreachable = true;
    } else {
        Wire::sendRaw(link.Get(), url);
        char buffer[512];
        while (::recv(link.Get(), buffer, sizeof buffer, 0) > 0) {
        }
    }
    HttpServer::sessionWatchdog(false);
    // Parked polls and sequenced calls would keep the server's clear() waiting.
    HttpServer::closeAllSessions();
    console->server.clear();
}

} // namespace

int RunConsoleServer(const std::string& /*programPath*/)
{
    try {
        initEnginePath();
        HttpServer::UseTestEngineFromEnvironment();

        // An interrupt or a termination request ends the console server as "exit" does.
        const Platform::Service::ControlSignals signals([](int) { Terminate(); });

        const auto console = std::make_shared<ConsoleServer>();
        console->homeLine = UseDefaultHomeFolder();
        // A server prints the line with its URL on standard output; the log keeps it too when it is
        // a file, not the standard error that shares the terminal.
        if (!console->homeLine.empty() &&
            (!ProcessSettings::serverMode || !ProgramLog::LogFileName().empty())) {
            ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() + console->homeLine);
        }
        if (ProcessSettings::listenPort > 0) {
            console->server.set_listening_port(ProcessSettings::listenPort);
        }
        if (!ProcessSettings::listenGlobally) {
            console->server.set_listening_ip(ProcessSettings::listenAddress);
        }
        std::thread companion(
            ProcessSettings::standalonePort > 0 ? StandaloneLauncherLink : CommandLineInterfaceLoop, console);
        // The command loop may wait for console input for ever: it ends with the process.
        const bool joinCompanion = ProcessSettings::standalonePort > 0;
        if (!joinCompanion) {
            companion.detach();
        }
        HttpServer::WatchdogThread watchdog;
        try {
            console->server.start();
        } catch (...) {
            console->startFailed = true;
            if (joinCompanion) {
                companion.join();
            }
            throw;
        }
        watchdog.Stop();
        if (joinCompanion) {
            companion.join();
        }
        return console->launcherUnreachable ? 1 : 0;
    } catch (const CommandLine::help_exit&) {
    } catch (const CommandLine::CmdLineOptions::cmd_line_parse_error& error) {
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() + error.what());
    } catch (const std::exception& error) {
        LogServerStartException(error);
    }
    return 1;
}

} // namespace TealProxy
