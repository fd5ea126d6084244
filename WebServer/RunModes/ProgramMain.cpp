// Start-up of the process and the switch to the run modes.
#include "WebServer/RunModes/ProgramMain.h"

#include "WebServer/RunModes/CommandLine.h"
#include "WebServer/RunModes/ConsoleRunner.h"
#include "WebServer/RunModes/EngineMode.h"
#include "WebServer/RunModes/FileSystemWatchDog.h"
#include "WebServer/RunModes/ProcessSettings.h"
#include "WebServer/Service/TealService.h"
#include "base/config/DataFolder.h"
#include "base/config/FolderSettings.h"
#include "base/log/ProgramLog.h"
#include "base/log/SystemLog.h"
#include "base/text/ProcessTextSettings.h"
#include "platform/HeapRelease.h"
#include "platform/OpenFileLimit.h"

#include <csignal>
#include <cstddef>
#include <filesystem>

using TealConfig::UseServiceStateFolder;
using TealProxy::Service::CNTServiceCommandLineInfo;
using TealProxy::Service::CTealService;
using TealProxy::Service::ShellInstall;
using TealProxy::Service::ShellRemove;
using TealProxy::Service::ShellRunService;
using TextConversion::InitProcessTextSettings;

namespace TealProxy {
namespace {

// The front end receives each engine answer whole and passes it on: the tree of a large message is
// megabytes, taken and freed on every call. Blocks up to this size are reused from the heaps rather
// than mapped and faulted fresh each time, and no heap holds more than this free at its top. The
// bound is fixed (setting it turns off the allocator's own threshold, which slides up after a large
// block) and holds for each heap: the allocator keeps one per thread that allocates at once, up to
// eight per core, so the front end may keep several times this free in all.
constexpr std::size_t kFrontEndFreedMemoryKept = std::size_t{32} << 20;

// A write to a closed socket must come back as an error, not end the process.
void IgnoreBrokenPipes()
{
    struct sigaction action
    {
    };
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

int RunServiceMode(RunMode mode, int argc, char** argv)
{
    CNTServiceCommandLineInfo info;
    switch (mode) {
    case RunMode::Install:
        info.shellCommand = ShellInstall;
        info.serviceCommandLine = ServiceCommandLine(argc, argv);
        break;
    case RunMode::Uninstall:
        info.shellCommand = ShellRemove;
        break;
    default:
        info.shellCommand = ShellRunService;
        break;
    }
    CTealService service;
    // The folder the command line was given in, so that relative paths in it (also a relative
    // "home") mean for the service what they meant here; "home" may have changed the current one.
    service.SetWorkingDirectory(AbsolutePathFromHome(""));
    service.appendServiceCommandLine = true;
    service.takeServiceNameSwitch = true;
    service.takeDescriptionSwitch = true;
    service.takeDisplayNameSwitch = true;
    return service.RunServiceCommand(info);
}

// Under the service manager, the state folder it keeps for the service holds the data unless the
// configuration names a data folder.
void UseServiceStateData()
{
    const std::string folder = UseServiceStateFolder();
    if (!folder.empty()) {
        ProgramLog::Log("Data folder: " + folder);
    }
}

// The base library's system log joins the program log (its file, standard error, or nothing):
// left to itself it would write "teal.syslog" into the current folder, the home folder of a
// server, where every browser lists and reads it.
void SystemLogIntoProgramLog(const std::string& message)
{
    ProgramLog::Log(message);
}

// The per-process temporary folder outlives nothing that returns through here.
void RemoveTemporaryFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(ProcessSettings::temporaryFolder, ignored);
}

} // namespace

std::vector<std::string> ServiceCommandLine(int argc, const char* const* argv)
{
    std::vector<std::string> words{"--service"};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != "--install") {
            words.emplace_back(argv[i]);
        }
    }
    return words;
}

int ProgramMain(int argc, char** argv)
{
    IgnoreBrokenPipes();
    SystemLog::syslog_send_to(SystemLogIntoProgramLog);
    try {
        InitProcessTextSettings();
    } catch (const std::exception& error) {
        LogInMainException(error);
        return 1;
    }
    if (const int processed = ProcessCommandLine(argc, argv); processed != 0) {
        // Asking for the help text is a successful run.
        return processed == 2 ? 0 : 1;
    }
    const RunMode mode = GetRunMode();
    int result = 0;
    switch (mode) {
    case RunMode::Engine:
        RunEngineMode();
    case RunMode::Console: {
        Platform::KeepFreedMemoryUpTo(kFrontEndFreedMemoryKept);
        // A descriptor for every connection the pools let in (Http/ConnectionPlan.h).
        Platform::RaiseOpenFileLimit();
        UnderlyingFileSystemWatchDog watchdog;
        result = RunConsoleServer(argv[0]);
        break;
    }
    case RunMode::Service:
        Platform::KeepFreedMemoryUpTo(kFrontEndFreedMemoryKept);
        Platform::RaiseOpenFileLimit();
        UseServiceStateData();
        result = RunServiceMode(mode, argc, argv);
        break;
    case RunMode::Install:
    case RunMode::Uninstall:
        result = RunServiceMode(mode, argc, argv);
        break;
    }
    RemoveTemporaryFolder();
    return result;
}

} // namespace TealProxy
