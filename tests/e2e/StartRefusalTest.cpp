// What an operator meets when a start cannot go on: a broken configuration, a log that cannot be
// written, a bad number on the command line or a launcher that is not there end the start with
// exit code 1 and the reason, before any URL is printed. And what --help tells them.
#include "tests/e2e/E2eSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace E2e;

struct Refusal
{
    const char* name;
    // An empty word: a port on which nothing listens; "<listening>": one another program listens on.
    std::vector<std::string> words;
    const char* reason; // part of what the program writes
    bool alone = false; // the reason is the one line written
};

void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

class StartRefusal : public ::testing::TestWithParam<Refusal>
{
};

INSTANTIATE_TEST_SUITE_P(
    CommandLine, StartRefusal,
    ::testing::Values(
        Refusal{"UnwritableLog",
                {"--log", "/nonexistent/dir/tp.log"},
                "Cannot write the log file /nonexistent/dir/tp.log: No such file or directory"},
        Refusal{"UnwritablePerformanceLog",
                {"-e", "/nonexistent/dir/perf.log"},
                "Cannot write the performance log /nonexistent/dir/perf.log: No such file or directory"},
        Refusal{"PortNotANumber", {"-p", "abc"}, "Command line error: -p takes a port from 0 to 65535"},
        Refusal{"PortTooLarge", {"-p", "70000"}, "Command line error: -p takes a port from 0 to 65535"},
        Refusal{"PortNegative", {"-p", "-5"}, "Command line error: -p takes a port from 0 to 65535"},
        Refusal{"DebugWord", {"--debug", "high"}, "Command line error: --debug takes a level from 0 to 3"},
        Refusal{"DebugTooHigh", {"--debug", "4"}, "Command line error: --debug takes a level from 0 to 3"},
        Refusal{"LauncherPortNotANumber",
                {"--standalone", "x"},
                "Command line error: --standalone takes a port from 1 to 65535"},
        Refusal{"NoLauncherListening", {"--standalone", ""}, "Cannot hand the URL to the launcher on port "},
        Refusal{"PortInUse",
                {"-p", "<listening>"},
                "the port is in use by another program; -p chooses another port"},
        Refusal{"ServerPortInUse",
                {"--server", "-p", "<listening>"},
                "the port is in use by another program; -p chooses another port"},
        Refusal{"MissingHome",
                {"--home", "no-such-folder"},
                "no-such-folder\" (the folder --home names: No such file or directory)"},
        Refusal{"UnknownOption", {"--bogus"}, "(tealproxy --help lists the options)"},
        // A word that is no option is named, with the option it may stand for.
        Refusal{"AnOptionWithoutDashes",
                {"server"},
                "Command line error: \"server\" is not an option; options begin with dashes: --server"
                " (tealproxy --help lists the options)",
                true},
        Refusal{"AValueForAnOptionOfNone",
                {"--server", "24011"},
                "Command line error: --server takes no value, and \"24011\" is not an option"
                " (tealproxy --help lists the options)",
                true},
        Refusal{"AWordThatIsNoOption",
                {"-g", "now"},
                "Command line error: -g takes no value, and \"now\" is not an option"
                " (tealproxy --help lists the options)",
                true},
        Refusal{"ALongNameWithOneDash",
                {"-port", "24010"},
                "Command line error: -port is not an option: -p takes a port from 0 to 65535, not \"ort\""
                " (tealproxy --help lists the options)",
                true},
        // Not -s with the value "erver", which would start a console at /erver.
        Refusal{"ALongOptionWithOneDash",
                {"-server"},
                "Command line error: -server is not an option; long options begin with two dashes: --server"
                " (tealproxy --help lists the options)",
                true},
        Refusal{"ALongOptionWithOneDashAndItsValue",
                {"-p", "0", "-home", "."},
                "Command line error: -home is not an option; long options begin with two dashes: --home"
                " (tealproxy --help lists the options)",
                true},
        Refusal{"AWordAfterTheValues",
                {"-p", "0", "extra"},
                "Command line error: \"extra\" is not an option (tealproxy --help lists the options)",
                true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(StartRefusal, EndsTheStartWithTheReasonAndExitCodeOne)
{
    const Installation installation;
    const LoopbackListener other;
    std::vector<std::string> words = GetParam().words;
    for (std::string& word : words) {
        if (word.empty()) {
            word = std::to_string(FreePort());
        } else if (word == "<listening>") {
            word = std::to_string(other.Port());
        }
    }
    const EndedRun run = RunToEnd(installation, words);
    EXPECT_EQ(run.exitCode, std::optional<int>(1)) << run.output;
    EXPECT_NE(run.output.find(GetParam().reason), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("http://"), std::string::npos) << run.output;
    // The reason in words, not an exception's type and text.
    EXPECT_EQ(run.output.find("in main()"), std::string::npos) << run.output;
    if (GetParam().alone) {
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    }
}

// A configuration that cannot be loaded ends the start in every mode that serves, instead of the
// first request ending the process.
struct BrokenConfiguration
{
    const char* name;
    std::string text; // the whole configuration.txt; "{folder}" stands for the installation's folder
    const char* reason;
    // A settings file written into the installation's "shared" folder, with its text.
    const char* settingsFile = nullptr;
    const char* settingsText = nullptr;
};

void PrintTo(const BrokenConfiguration& configuration, std::ostream* out)
{
    *out << configuration.name;
}

class BrokenConfigurationStart
    : public ::testing::TestWithParam<std::tuple<BrokenConfiguration, std::vector<std::string>>>
{
};

INSTANTIATE_TEST_SUITE_P(
    EveryMode, BrokenConfigurationStart,
    ::testing::Combine(
        ::testing::Values(
            BrokenConfiguration{"MissingPlugIn", "DLL: /nonexistent/libnone.so\nOptions: Shared=shared\n",
                                "Failed to load configuration dll '/nonexistent/libnone.so'"},
            BrokenConfiguration{"NoPlugInLine", "Options: Shared=shared\n",
                                "configuration.txt cannot be loaded: its first line must name the "
                                "configuration plug-in, as in \"DLL: libtealconfig.so\""},
            BrokenConfiguration{"NoOptionsLine", "DLL: libtealconfig.so\n",
                                "configuration.txt cannot be loaded: its second line must give the plug-in's "
                                "options, as in \"Options: Shared=config\""},
            // Used cut, the line would name another folder and drop what follows.
            BrokenConfiguration{"ALineLongerThanTheLimit",
                                "DLL: libtealconfig.so\nOptions: Shared={folder}/" + std::string(250, 's') +
                                    ";SharedReadOnly=1\n",
                                "configuration.txt cannot be loaded: its line 2 holds "},
            BrokenConfiguration{"APlugInThatIsNowhere", "DLL: libnone.so\nOptions: \n",
                                "\" and in the system's library folders)"},
            BrokenConfiguration{"AnOptionThePlugInDoesNotTake",
                                "DLL: libtealconfig.so\nOptions: Shared={folder}/shared;Sahred=x\n",
                                "Error initialising plugin: configuration plug-in: the Options: line of "
                                "configuration.txt: unknown option \"Sahred\""},
            // The built-in defaults in its place would leave the limits set there unheld.
            BrokenConfiguration{
                "ASettingsFileThatDoesNotRead",
                "DLL: libtealconfig.so\nOptions: Shared={folder}/shared;Personal={folder}/personal\n",
                "/shared/Shared.Server.xml: line 3: Premature end of data", "Shared.Server.xml",
                "<config>\n<key name=\"Server\">\n"},
            // Read as its built-in value, the setting written would not hold.
            BrokenConfiguration{
                "ANumberWrittenAsText",
                "DLL: libtealconfig.so\nOptions: Shared={folder}/shared;Personal={folder}/personal\n",
                "/shared) holds text (type=\"string\") where it takes an integer, and its built-in "
                "value would be used: write it as <key name=\"MaxSessions\" type=\"int\"",
                "Shared.Server.xml",
                "<config><key name=\"Server\"><key name=\"MaxSessions\" type=\"string\" "
                "value=\"1\"/></key></config>"},
            BrokenConfiguration{
                "AValueWithoutAType",
                "DLL: libtealconfig.so\nOptions: Shared={folder}/shared;Personal={folder}/personal\n",
                "/shared) holds no value (no type) where it takes text", "Shared.Server.xml",
                "<config><key name=\"Server\"><key name=\"TrustedProxies\" "
                "value=\"127.0.0.1\"/></key></config>"},
            BrokenConfiguration{"ASharedFolderThatIsAFile",
                                "DLL: libtealconfig.so\nOptions: "
                                "Shared={folder}/configuration.txt;Personal={folder}/personal\n",
                                "/configuration.txt names a file, not a folder"}),
        ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--server", "-p", "0"},
                          std::vector<std::string>{"--service", "-p", "0"})),
    [](const auto& info) {
        const std::vector<std::string>& words = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) +
               (words.empty() ? "Console" : words.front().substr(2));
    });

TEST_P(BrokenConfigurationStart, EndsTheStartBeforeTheUrl)
{
    const auto& [configuration, words] = GetParam();
    const Installation installation;
    std::string text = configuration.text;
    for (size_t at = text.find("{folder}"); at != std::string::npos; at = text.find("{folder}", at)) {
        text.replace(at, 8, installation.Folder().string());
    }
    std::ofstream(installation.Folder() / "configuration.txt") << text;
    if (configuration.settingsFile != nullptr) {
        std::ofstream(installation.Folder() / "shared" / configuration.settingsFile)
            << configuration.settingsText;
    }
    std::vector<std::string> all{"-f", installation.Root().string()};
    all.insert(all.end(), words.begin(), words.end());
    const EndedRun run = RunToEnd(installation, all);
    EXPECT_EQ(run.exitCode, std::optional<int>(1)) << run.output;
    EXPECT_NE(run.output.find(configuration.reason), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("http://"), std::string::npos) << run.output;
    // One line says it.
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
}

TEST(Help, NamesWhatAnOperatorNeedsToStartAndEndTheProgram)
{
    const Installation installation;
    const EndedRun run = RunToEnd(installation, {"--help"});
    EXPECT_EQ(run.exitCode, std::optional<int>(0));
    const std::string& help = run.output;
    for (const char* text : {
             "Usage: tealproxy [options]",
             "\"exit\"",                    // how the console ends
             "end of standard input",       // and what does not end it
             "'-' switches it off",         // --log -
             "$LOGS_DIRECTORY",             // the service's log folder
             "../../gui",                   // the document root
             "TEAL_SYSTEMD_UNIT_DIR",       // where --install writes
             "from $TEAL_SYSTEMD_UNIT_DIR", // and where --uninstall deletes
             "(Internal) Run as engine",    // --connect is not for operators
         }) {
        EXPECT_NE(help.find(text), std::string::npos) << text << " missing in:\n" << help;
    }
    EXPECT_EQ(help.find("Deprecated"), std::string::npos) << help;
    EXPECT_EQ(help.find("<cwd>/TealProxy.log"), std::string::npos) << help;
}

} // namespace
