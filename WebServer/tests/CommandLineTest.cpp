/*
 * Tests command-line processing by running ProcessCommandLine once per case in a forked child,
 * which starts from the initial ProcessSettings, works in a scratch folder and gets a temporary
 * folder of its own. The child writes its return code and the resulting settings as one summary
 * line into a pipe, and its standard output and error go into two more pipes. The tests then look
 * for expected pieces of that summary, of the error text and of the help output.
 */
#include "WebServer/RunModes/CommandLine.h"

#include "WebServer/RunModes/ProcessSettings.h"
#include "base/config/FolderSettings.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using TealProxy::GetDocumentRoot;
using TealProxy::GetHomeFolder;

namespace {

using namespace TealProxy;

// What one child run left behind, filled by the parent from the three pipes.
struct Outcome
{
    std::string settings; // "rc=... mode=..." as the child saw them
    std::string out;      // standard output
    std::string err;      // standard error (the log without a log file)
};

// Appends chunks until read returns 0 (every write end is closed) or -1, so a read error ends the
// text silently with what came so far.
std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Space-separated key=value pairs, so a case can match any run of them as a substring; "tmp" tells
// only whether the temporary folder exists, because its path differs per run, and "perf" joins the
// flag and the file name, for example "perf=1:perf.log".
std::string Summary(int rc)
{
    namespace S = ProcessSettings;
    std::ostringstream text;
    text << "rc=" << rc << " mode=" << static_cast<int>(S::runMode) << " port=" << S::listenPort
         << " addr=" << S::listenAddress << " limited=" << S::limitedFileAccess << " cli=" << S::cliEnabled
         << " server=" << S::serverMode << " given=" << S::serverOptionGiven
         << " global=" << S::listenGlobally << " debug=" << S::debugLevel << " engine=" << S::engineSocket
         << " standalone=" << S::standalonePort << " start=" << S::startPage
         << " perf=" << S::performanceLogEnabled << ":" << S::performanceLogFile
         << " tmp=" << std::filesystem::exists(S::temporaryFolder) << " home=" << GetHomeFolder()
         << " root=" << GetDocumentRoot();
    return text.str();
}

// Runs the command-line processing in a child process, so that every case starts from the
// initial settings and folder, and collects what it left behind.
class CommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override { base_ = TestSupport::MakeScratchFolder("cmdline"); }
    void TearDown() override { std::filesystem::remove_all(base_); }

    // Words are taken by value because the program name is put in front as argv[0], so {"-p",
    // "9000"} reaches the code as three arguments.
    Outcome Process(std::vector<std::string> words)
    {
        words.insert(words.begin(), "tealproxy");
        int summary[2], out[2], err[2];
        EXPECT_EQ(::pipe(summary), 0);
        EXPECT_EQ(::pipe(out), 0);
        EXPECT_EQ(::pipe(err), 0);
        // Buffered output is flushed before fork, so the child does not write the parent's pending
        // text a second time.
        std::fflush(nullptr);
        // The counter rises before fork, so each child gets its own temporary folder, such as
        // base_/TealProxy/2 on the second run.
        ++runs_;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::chdir(base_.c_str());
            // The temporary folder is set only in the child, leaving the parent's settings as they
            // were for the next case.
            ProcessSettings::temporaryFolder = base_ / "TealProxy" / std::to_string(runs_);
            std::vector<const char*> argv;
            argv.reserve(words.size() + 1);
            for (const std::string& word : words) {
                argv.push_back(word.c_str());
            }
            const int rc = ProcessCommandLine(static_cast<int>(argv.size()), argv.data());
            // _exit skips stdio flushing, so output the processing left in buffers must be flushed
            // here or it never reaches the pipes.
            std::fflush(nullptr);
            const std::string text = Summary(rc);
            [[maybe_unused]] ssize_t ignored = ::write(summary[1], text.data(), text.size());
            ::_exit(0);
        }
        // The parent closes its copies of the write ends; otherwise ReadAll would never see end of
        // file after the child exits.
        for (int fd : {summary[1], out[1], err[1]}) {
            ::close(fd);
        }
        Outcome outcome;
        outcome.settings = ReadAll(summary[0]);
        outcome.out = ReadAll(out[0]);
        outcome.err = ReadAll(err[0]);
        for (int fd : {summary[0], out[0], err[0]}) {
            ::close(fd);
        }
        // Reaps the child so no zombie is left behind; its exit status is not checked, since the
        // summary carries the result.
        int status = 0;
        ::waitpid(pid, &status, 0);
        return outcome;
    }

    std::filesystem::path base_;
    int runs_ = 0;
};

TEST_F(CommandLineTest, OptionsFillTheSettings)
{
    struct Case
    {
        std::vector<std::string> words;
        std::vector<std::string> expected; // pieces of the summary
    };
    const std::string base = base_.string();
    // Each expected entry is a substring of the summary, not the whole of it, so a case names only
    // the settings it is about.
    const Case cases[] = {
        {{}, {"rc=0 mode=1 port=0 addr=127.0.0.1 limited=0 cli=1 server=0 given=0", "tmp=1", "home= "}},
        {{"--server"}, {"rc=0 mode=1 port=8181", "limited=1", "server=1 given=1"}},
        {{"--server", "-p", "9000"}, {"port=9000", "server=1"}},
        {{"-p", "9000"}, {"port=9000", "limited=0 cli=1 server=0"}},
        {{"-n", "-g", "-s", "x.html", "--standalone", "4000", "--debug", "2"},
         {"cli=0", "global=1", "debug=2", "standalone=4000", "start=x.html"}},
        {{"-e", "perf.log"}, {"perf=1:perf.log"}},
        {{"--service"}, {"rc=0 mode=2", "limited=1"}},
        {{"--service", "--install"}, {"rc=0 mode=3", "limited=1"}},
        {{"--uninstall", "--install"}, {"rc=0 mode=4"}},
        // An engine stops processing at once: no temporary folder, the front-end settings untouched.
        {{"--connect", "5", "--server"},
         {"rc=0 mode=0", "port=0", "limited=1", "server=0", "engine=5", "tmp=0"}},
        // The document root is taken against the start-up folder, not against "home".
        {{"--server", "--home", base, "-f", "gui"}, {"rc=0", "home=" + base, "root=" + base + "/gui"}},
        {{"--home", base}, {"rc=0", "home= "}},
        {{"-p", "70000"}, {"rc=1"}},
        {{"--connect", "x"}, {"rc=1", "mode=1"}},
    };
    // Each case runs in a fresh child, so settings from one case never reach the next.
    for (const Case& c : cases) {
        const Outcome outcome = Process(c.words);
        for (const std::string& piece : c.expected) {
            EXPECT_NE(outcome.settings.find(piece), std::string::npos)
                << "args: " << ::testing::PrintToString(c.words) << "\nwant: " << piece
                << "\ngot:  " << outcome.settings << "\nerr: " << outcome.err;
        }
    }
}

TEST_F(CommandLineTest, StopsWithTheRightReport)
{
    struct Case
    {
        std::vector<std::string> words;
        std::string err; // in the log line, which never has an exception's form ("in main()")
        bool help;
    };
    const Case cases[] = {
        {{"x"}, "): Command line error: \"x\" is not an option (tealproxy --help lists the options)", false},
        {{"x", "y z"}, "): Command line error: \"x\" is not an option (", false},
        {{"-h", "x"}, "): Command line error: -h takes no value, and \"x\" is not an option (", false},
        {{"-h", "--connect", "5"}, "", true},
        {{"--help"}, "", true},
        {{"--connect", "5", "x"}, "): Command line error: \"x\" is not an option (", false},
        {{"n"}, "): Command line error: \"n\" is not an option; options begin with dashes: -n (", false},
        {{"--connect", "5", "--bogus"},
         "): Command line error: 'bogus' is not a valid option. (tealproxy --help lists the options)",
         false},
        {{"-f"}, "): Command line error:", false},
        {{"--home", "/nonexistent/folder"},
         "): Unable to change directory to: \"/nonexistent/folder\" (the folder --home names: No such file "
         "or directory)",
         false},
        {{"--debug", "many"}, "): Command line error: --debug takes a level from 0 to 3", false},
        {{"-p", "70000"}, "): Command line error: -p takes a port from 0 to 65535", false},
        {{"--log", (base_ / "no" / "run.log").string()},
         "): Cannot write the log file " + (base_ / "no" / "run.log").string() +
             ": No such file or directory",
         false},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Process(c.words);
        const std::string name = ::testing::PrintToString(c.words);
        // Help stops with return code 2 and every error with 1; the summary starts with "rc="
        // followed by that one digit.
        EXPECT_EQ(outcome.settings.substr(0, 4), c.help ? "rc=2" : "rc=1") << name;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << name << "\n" << outcome.err;
        EXPECT_EQ(outcome.err.find("in main()"), std::string::npos) << name << "\n" << outcome.err;
        EXPECT_EQ(outcome.out.find("Help (this text)") != std::string::npos, c.help) << name;
        // When processing stops with help or an error, no temporary folder has been made.
        EXPECT_NE(outcome.settings.find("tmp=0"), std::string::npos) << name;
    }
}

// The word "stray" comes after --log, yet its error lands in the log file, so the log option is
// applied before the words are checked.
TEST_F(CommandLineTest, LogOptionTakesEffectBeforeTheOtherChecks)
{
    const std::string log = (base_ / "run.log").string();
    const Outcome outcome = Process({"--log", log, "stray"});
    EXPECT_EQ(outcome.settings.substr(0, 4), "rc=1");
    // With a log file given, nothing reaches standard error, not even the command-line error.
    EXPECT_EQ(outcome.err, "");
    const std::string text = TestSupport::ReadFile(log);
    EXPECT_NE(text.find("Server("), std::string::npos);
    EXPECT_NE(text.find("Command line error: \"stray\" is not an option"), std::string::npos);
}

} // namespace
