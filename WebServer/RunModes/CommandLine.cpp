// Option table and the ordered processing of the command line.
#include "WebServer/RunModes/CommandLine.h"

#include "WebServer/Common/TextHelpers.h"
#include "WebServer/RunModes/ProcessSettings.h"
#include "WebServer/RunModes/ServiceWritableFolders.h"
#include "WebServer/RunModes/TemporaryFolder.h"
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/config/ConfigLoader.h"
#include "base/config/FolderSettings.h"
#include "base/config/SettingKinds.h"
#include "base/errors/Exception.h"
#include "base/log/ProgramLog.h"
#include "platform/ModulePath.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <boost/lexical_cast.hpp>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dlib/error.h>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <typeinfo>
#include <unistd.h>
#include <vector>

using TealConfig::CheckConfigurationStore;
using TealConfig::CheckSettingKinds;
using TealConfig::ConfigurationFilePath;
using TealConfig::EnsureConfigurationLoaded;
using TealConfig::FindConfigurationFile;
using TealConfig::GetConfigInt;
using TealConfig::SetConfigurationFilesMustBeTrusted;
using TealConfig::UseConfigurationFile;

namespace TealProxy::CommandLine {

CmdLineOptions::CmdLineOptions(int argc, const char* const* argv)
{
    add_option("service", "Run as a systemd service (the mode the unit written by --install starts)");
    add_option("log",
               "Write the program log to <arg>; '-' switches it off (default: standard error; in service "
               "mode TealProxy.log in the service's log folder $LOGS_DIRECTORY, else in the working folder)",
               1);
    add_option("e", "Write the performance log of the API calls to <arg> (default: none)", 1);
    add_option("f",
               "Serve the editor's browser pages from the document root <arg> (default: '../../gui' from the "
               "working folder)",
               1);
    add_option("h", "Help (this text)");
    add_option("help", "Help (this text)");
    add_option("n", "Run web server without command line interface");
    add_option("fieldmode", "Activate Field Mode in TEAL editor");
    add_option("theme",
               "Specify theme for TEAL editor. Theme file must be in folder <DocumentRoot>/themes/ (default: "
               "'normal.css')",
               1);
    add_option("server",
               "Run in server mode: serve the browsers of other people, with no command line interface");
    add_option("home", "Set process working directory and home folder of the TEAL editor.", 1);
    add_option("p",
               "Web server port, 0 to 65535 (default: 8181 if server mode, otherwise 0: system assigned)", 1);
    add_option("s", "Set web server start script (default: 'forms.html')", 1);
    add_option("standalone",
               "Start web server on a system assigned port and pass the URL for the client back via a TCP "
               "connection on port <arg> (1 to 65535)",
               1);
    add_option("debug",
               "Specify debug logging level. 0:none, 1:some, 2:most, 3:also the arguments and answers of "
               "the API calls. (default: 0)",
               1);
    add_option("g", "Listen to global requests (default: Only listen to localhost)");
    add_option("install",
               "Install as a systemd service that runs this command line as an unprivileged user: writes "
               "the unit TEALQuillset.service into /etc/systemd/system, or into $TEAL_SYSTEMD_UNIT_DIR "
               "when that is set");
    add_option("uninstall",
               "Remove the systemd service: stops it and deletes the unit TEALQuillset.service from "
               "/etc/systemd/system, or from $TEAL_SYSTEMD_UNIT_DIR when that is set");
    add_option("connect",
               "(Internal) Run as engine, talking to the front end over descriptor <arg>: the front end "
               "starts its engines this way; not for use by hand",
               1);
    add_option("configuration", "(Engine only) Load exactly the configuration file <arg> (an absolute path)",
               1);
    add_option("trusted-configuration",
               "(Engine only) Refuse a configuration file or plug-in that others could change");
    parse(argc, const_cast<const char**>(argv));
}

namespace {

void PrintHelp(const CmdLineOptions& options, std::ostream& out)
{
    out << "Usage: tealproxy [options]\n\n"
           "Without options the program serves the browser of the user who started it, on a port the\n"
           "system assigns, and prints its URL. Type \"exit\" on standard input, press Ctrl-C or send\n"
           "SIGTERM to end it; the end of standard input does not end it.\n\n";
    options.print_options(out);
    out << std::endl;
}

} // namespace

} // namespace TealProxy::CommandLine

namespace TealProxy {
namespace {

using CommandLine::CmdLineOptions;

std::unique_ptr<CmdLineOptions> latestOptions;

bool Given(const CmdLineOptions& options, const char* name)
{
    return options.option(name).count() > 0;
}

// The argument of the option's first occurrence.
std::string Argument(const CmdLineOptions& options, const char* name)
{
    return options.option(name).argument(0, 0);
}

// What a refusal of the command line ends with.
constexpr const char* kHelpPointer = " (tealproxy --help lists the options)";

// The option as it is written: "-p", "--server".
std::string Spelt(const std::string& name)
{
    return (name.size() == 1 ? "-" : "--") + name;
}

// An option that takes a decimal number in [low, high]: what it takes ("a port", "a level", ...).
struct NumberOption
{
    const char* name;
    int low;
    int high;
    const char* what;
};

constexpr NumberOption kDebugLevel{"debug", 0, 3, "a level"};
constexpr NumberOption kPort{"p", 0, 65535, "a port"};
constexpr NumberOption kLauncherPort{"standalone", 1, 65535, "a port"};
constexpr NumberOption kEngineSocket{"connect", 0, INT_MAX, "a descriptor"};

// The option's argument as its number; otherwise the start is refused with what the option takes.
// A one-letter option given its value in the same word ("-p8181") names that word: "-port" is read
// as -p with the value "ort", not as an option of its own.
int ReadNumber(const CmdLineOptions& options, const NumberOption& option,
               const std::vector<std::string>& words)
{
    const std::string given = Argument(options, option.name);
    int value = 0;
    if (boost::conversion::try_lexical_convert(given, value) && value >= option.low && value <= option.high) {
        return value;
    }
    const std::string spelt = Spelt(option.name);
    const std::string glued = spelt.size() == 2 && !given.empty() ? spelt + given : std::string();
    const bool gluedWord = std::find(words.begin(), words.end(), glued) != words.end() && !glued.empty();
    throw CommandLine::StartRefused(
        "Command line error: " + (gluedWord ? glued + " is not an option: " : "") + spelt + " takes " +
        option.what + " from " + std::to_string(option.low) + " to " + std::to_string(option.high) +
        ", not \"" + given + "\"" + kHelpPointer);
}

// Refuses a word of the command line that is neither an option nor an option's value, naming it, and
// the option before it when that takes no value ("--server 24011"), or the option it may stand for
// without its dashes ("server").
void RefuseLeftOverWords(const CmdLineOptions& options, int argc, const char* const* argv)
{
    if (options.number_of_arguments() == 0) {
        return;
    }
    const std::string word = options[0];
    // Where the parser met it: the first start of the command line that leaves a word over.
    int at = 1;
    for (; at < argc; ++at) {
        try {
            if (CommandLine::CmdLineOptions(at + 1, argv).number_of_arguments() > 0) {
                break;
            }
        } catch (const CmdLineOptions::cmd_line_parse_error&) {
            // This start cuts an option from its value.
        }
    }
    const std::string before = at > 1 && at < argc ? argv[at - 1] : "";
    const std::string beforeName =
        before.starts_with("--") ? before.substr(2) : before.substr(before.empty() ? 0 : 1);
    std::string text = "Command line error: ";
    if (before.size() > 1 && before[0] == '-' && before != "--" && (before[1] == '-' || before.size() == 2) &&
        options.option_is_defined(beforeName) && options.option(beforeName).number_of_arguments() == 0) {
        text += before + " takes no value, and \"" + word + "\" is not an option";
    } else if (!word.empty() && word[0] != '-' && options.option_is_defined(word)) {
        text += "\"" + word + "\" is not an option; options begin with dashes: " + Spelt(word);
    } else {
        text += "\"" + word + "\" is not an option";
    }
    throw CommandLine::StartRefused(text + kHelpPointer);
}

// A long option's name after one dash ("-server") is no option: the parser would read it as a
// one-letter option with the rest as its value ("-s erver"), or refuse a letter of it. Named as the
// slip it is, before the parser reads the words. A word that is an option's value is left alone.
void RefuseLongNamesWithOneDash(int argc, const char* const* argv)
{
    const CmdLineOptions names(1, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") {
            return;
        }
        if (word.size() > 2 && word[0] == '-' && word[1] != '-' && names.option_is_defined(word.substr(1))) {
            std::string text = "Command line error: " + word;
            text += " is not an option; long options begin with two dashes: -" + word;
            throw CommandLine::StartRefused(text + kHelpPointer);
        }
        const std::string name =
            word.starts_with("--") ? word.substr(2) : word.substr(word.size() == 2 ? 1 : 0);
        if (word.size() >= 2 && word[0] == '-' && names.option_is_defined(name) &&
            names.option(name).number_of_arguments() > 0) {
            ++i; // its value
        }
    }
}

// Why a log file (and the lock file beside it) cannot be written: "<name>: <reason>"; "" when it can
// (or names standard error or no log at all). A log that cannot be written would drop every line.
std::string WriteProblem(const std::string& file)
{
    if (file.empty() || file == "-") {
        return {};
    }
    for (const std::string& name : {file, file + ".lock"}) {
        const UniqueFd fd(::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
        if (!fd) {
            return name + ": " + std::strerror(errno);
        }
    }
    return {};
}

// Relative names are taken in the working folder "home" made, as the logs take them.
void CheckLogsWritable()
{
    if (const std::string problem = WriteProblem(ProgramLog::LogFileName()); !problem.empty()) {
        // The refusal itself then goes to standard error.
        ProgramLog::SetLogFile("", ProgramLog::kDefaultFileCount, ProgramLog::kDefaultMaxSize);
        throw CommandLine::StartRefused("Cannot write the log file " + problem);
    }
    if (ProcessSettings::performanceLogEnabled) {
        if (const std::string problem = WriteProblem(ProcessSettings::performanceLogFile); !problem.empty()) {
            throw CommandLine::StartRefused("Cannot write the performance log " + problem);
        }
    }
}

// A front end that serves reads its settings on every request: a configuration that cannot be
// loaded, settings the plug-in cannot read, or a setting written as another kind of value than it
// takes (each would leave the built-in defaults in their place), end the start, before anyone is
// told the URL.
void LoadServingConfiguration()
{
    try {
        EnsureConfigurationLoaded();
    } catch (const std::exception& error) {
        const std::string file = ConfigurationFilePath();
        throw CommandLine::StartRefused("The configuration file " +
                                        (file.empty() ? "configuration.txt" : file) +
                                        " cannot be loaded: " + error.what());
    }
    try {
        CheckConfigurationStore();
        CheckSettingKinds(*TealConfig::GetConfig());
    } catch (const std::exception& error) {
        throw CommandLine::StartRefused(error.what());
    }
}

// Fixes the configuration file before anything reads the configuration and before "home" changes
// the working folder, which in server mode is the browsers' file area: an engine loads exactly the
// file its front end names (the one beside the program when none is named), and a front end the
// one it finds from the folder it was started in.
void ChooseConfigurationFile(const CmdLineOptions& options)
{
    const bool engine = Given(options, "connect");
    if (Given(options, "configuration")) {
        const std::string file = Argument(options, "configuration");
        if (!engine || !std::filesystem::path(file).is_absolute()) {
            throw std::runtime_error(
                "--configuration takes the absolute path of an engine's configuration file");
        }
        UseConfigurationFile(file);
        return;
    }
    if (engine) {
        UseConfigurationFile(
            (std::filesystem::path(Platform::GetModuleFilePath()).parent_path() / "configuration.txt")
                .string());
        return;
    }
    try {
        UseConfigurationFile(FindConfigurationFile("configuration.txt"));
    } catch (const TEAL::Exception&) {
        // None: a console front end's load searches again and names what is missing; a server
        // never looks into the folder "home" makes its working folder.
        if (IsServerOptionGiven() || GetRunMode() == RunMode::Service) {
            UseConfigurationFile(AbsolutePathFromHome("configuration.txt"));
        }
    }
}

int ApplyOptions(int argc, const char* const* argv)
{
    RefuseLongNamesWithOneDash(argc, argv);
    latestOptions = std::make_unique<CmdLineOptions>(argc, argv);
    const CmdLineOptions& options = *latestOptions;

    SetServerOptionGiven(Given(options, "server") ? 1 : 0);

    if (Given(options, "service")) {
        SetRunMode(RunMode::Service);
    }
    if (Given(options, "install")) {
        SetRunMode(RunMode::Install);
    }
    if (Given(options, "uninstall")) {
        SetRunMode(RunMode::Uninstall);
    }
    // A server or a service is reached by other users: the configuration it loads (and the plug-in
    // code that runs inside it) must not be writable by anyone but us or root. Its engines are told
    // so by their front end.
    SetConfigurationFilesMustBeTrusted(IsServerOptionGiven() || GetRunMode() == RunMode::Service ||
                                       Given(options, "trusted-configuration"));
    ChooseConfigurationFile(options);
    const bool help = Given(options, "h") || Given(options, "help");
    if (!help && !Given(options, "connect") && GetRunMode() != RunMode::Install &&
        GetRunMode() != RunMode::Uninstall) {
        LoadServingConfiguration();
    }

    // An install writes no log and enters no home: their paths are the service's, checked against
    // what it may write once it runs (below), not tried in the installer's folders.
    const bool installing = GetRunMode() == RunMode::Install;
    if (Given(options, "log") && !installing) {
        ProgramLog::SetLogFile(Argument(options, "log"),
                               GetConfigInt(ConfigKeys::LogFileMaxNumber, ConfigKeys::kLogFileMaxNumber),
                               static_cast<std::uint32_t>(
                                   GetConfigInt(ConfigKeys::LogFileMaxSize, ConfigKeys::kLogFileMaxSize)));
    }

    // Every number first: a value glued to its option ("-port 24010") leaves the next word over.
    const std::vector<std::string> words(argv + 1, argv + argc);
    for (const NumberOption& number : {kDebugLevel, kPort, kLauncherPort, kEngineSocket}) {
        if (Given(options, number.name)) {
            ReadNumber(options, number, words);
        }
    }
    RefuseLeftOverWords(options, argc, argv);

    if (Given(options, "e") && !installing) {
        ProcessSettings::performanceLogEnabled = true;
        ProcessSettings::performanceLogFile = Argument(options, "e");
        ProgramLog::SetPerformanceLog(true, ProcessSettings::performanceLogFile);
    }

    if (help) {
        CommandLine::PrintHelp(options, std::cout);
        throw CommandLine::help_exit();
    }
    if (installing) {
        // The unit starts the service in the folder the command line was given in.
        if (const std::string refusal =
                ServiceWriteRefusal(options, AbsolutePathFromHome(""), InstalledServiceFolders());
            !refusal.empty()) {
            throw CommandLine::StartRefused(refusal);
        }
    }

    if (Given(options, "debug")) {
        ProcessSettings::debugLevel = ReadNumber(options, kDebugLevel, words);
        ProgramLog::SetDebugLevel(ProcessSettings::debugLevel);
    }

    if (Given(options, "f")) {
        SetDocumentRoot(AbsolutePathFromHome(Argument(options, "f")));
    }

    if (Given(options, "home") && !installing) {
        const std::string path = AbsolutePathFromHome(Argument(options, "home"));
        if (::chdir(path.c_str()) != 0) {
            throw CommandLine::StartRefused("Unable to change directory to: \"" + path +
                                            "\" (the folder --home names: " + std::strerror(errno) + ")");
        }
        SetHomeFolder(path);
    }

    if (Given(options, "connect")) {
        ProcessSettings::engineSocket = ReadNumber(options, kEngineSocket, words);
        SetRunMode(RunMode::Engine);
        // An engine process gets its folders from the front end: nothing below applies to it.
        return 0;
    }

    if (Given(options, "n")) {
        ProcessSettings::cliEnabled = false;
    }
    if (Given(options, "p")) {
        ProcessSettings::listenPort = ReadNumber(options, kPort, words);
    }
    if (Given(options, "s")) {
        ProcessSettings::startPage = Argument(options, "s");
    }
    if (Given(options, "g")) {
        ProcessSettings::listenGlobally = true;
    }
    if (Given(options, "server")) {
        ProcessSettings::serverMode = true;
        if (ProcessSettings::listenPort == 0) {
            ProcessSettings::listenPort = 8181;
        }
    }
    if (Given(options, "standalone")) {
        ProcessSettings::standalonePort = ReadNumber(options, kLauncherPort, words);
    }

    // A plain console front end serves only its own user: full file access, no home folder.
    // The service keeps the limits whatever its later processings say.
    if (!ProcessSettings::serverMode && !Given(options, "service") && GetRunMode() != RunMode::Service) {
        ProcessSettings::limitedFileAccess = false;
        SetHomeFolder("");
    }

    if (!installing) {
        CheckLogsWritable();
    }
    CreateTemporaryFolder(ProcessSettings::temporaryFolder);
    SetProcessTemporaryFolder(ProcessSettings::temporaryFolder.string());
    return 0;
}

} // namespace

int ProcessCommandLine(int argc, const char* const* argv)
{
    InitHomeFolder();
    try {
        return ApplyOptions(argc, argv);
    } catch (const CommandLine::help_exit&) {
        return 2;
    } catch (const CmdLineOptions::cmd_line_parse_error& error) {
        std::string text = error.what();
        text.erase(text.find_last_not_of(" \n") + 1);
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix("") + text + kHelpPointer);
    } catch (const CommandLine::StartRefused& error) {
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix("") + error.what());
    } catch (const std::exception& error) {
        LogInMainException(error);
    }
    return 1;
}

const CommandLine::CmdLineOptions* GetCommandLineOptions()
{
    return latestOptions.get();
}

void LogInMainException(const std::exception& error)
{
    ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix("") + "in main(): " +
                             StripClassPrefix(typeid(error).name()) + "('" + error.what() + "')");
}

void LogServerStartException(const std::exception& error)
{
    const auto* socket = dynamic_cast<const dlib::socket_error*>(&error);
    if (socket == nullptr) {
        LogInMainException(error);
        return;
    }
    const std::string address =
        ProcessSettings::listenGlobally ? "every interface" : ProcessSettings::listenAddress;
    const std::string port = ProcessSettings::listenPort > 0
                                 ? "port " + std::to_string(ProcessSettings::listenPort)
                                 : "a port the system assigns";
    // dlib's text is two lines ("error occurred in ...", then the reason): the reason is its last.
    std::string reason = socket->what();
    reason.erase(0, reason.find_last_of('\n') + 1);
    if (socket->type == dlib::EPORT_IN_USE) {
        reason = "the port is in use by another program; -p chooses another port";
    }
    ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix("") + "Cannot listen on " + address + ", " + port +
                             ": " + reason);
}

} // namespace TealProxy
