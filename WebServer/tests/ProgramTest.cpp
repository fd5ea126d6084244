// Runs the built program with real command lines: parse errors, help, the engine and service modes.
#include "wire/WireProtocol.h"
#include "WebServer/EngineLink/EngineProcess.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// NOLINTNEXTLINE(cert-err58-cpp): built before main, where a failure ends the test program
const std::string kProgram = TEAL_BINARY_DIR "/bin/tealproxy";

struct ProgramRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

using TestSupport::ReadFile;

class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base_ = TestSupport::MakeScratchFolder("program");
        std::filesystem::create_directory(base_ / "units");
        std::filesystem::create_directory(base_ / "work dir");
    }
    void TearDown() override { std::filesystem::remove_all(base_); }

    // The program in "work dir", with the unit folder and the temporary folder below base_.
    ProgramRun Start(std::vector<std::string> words)
    {
        words.insert(words.begin(), kProgram);
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp = Environment();

        const std::string out = (base_ / "out.txt").string();
        const std::string err = (base_ / "err.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, (base_ / "work dir").c_str());
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        ProgramRun run;
        const int spawned =
            ::posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << kProgram;
            return run;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = ReadFile(out);
        run.err = ReadFile(err);
        return run;
    }

    // The unit folder and the temporary folder below base_.
    std::vector<char*> Environment()
    {
        env_ = {"TEAL_SYSTEMD_UNIT_DIR=" + (base_ / "units").string(), "TMPDIR=" + base_.string(),
                "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (std::string& entry : env_) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        return envp;
    }

    std::filesystem::path base_;
    std::vector<std::string> env_;
};

TEST_F(ProgramTest, ABadOptionPrintsTheParserErrorAndFails)
{
    const ProgramRun run = Start({"--bogus"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("'bogus' is not a valid option"), std::string::npos) << run.err;

    // Asking for help is a successful run; no option is required.
    for (const char* word : {"-h", "--help"}) {
        const ProgramRun help = Start({word});
        EXPECT_EQ(help.exitCode, 0) << word;
        EXPECT_NE(help.out.find("Help (this text)"), std::string::npos) << word;
        EXPECT_NE(help.out.find("Serve the editor's browser pages"), std::string::npos) << word;
        EXPECT_EQ(help.out.find("Mandatory"), std::string::npos) << word << help.out;
    }
}

TEST_F(ProgramTest, AnEngineWithoutFrontEndEndsWithMinusOne)
{
    // Descriptor 1 (a pipe here) is no connection to a front end; the engine then ends as its loop
    // would.
    const ProgramRun run = Start({"--connect", "1"});
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_NE(run.err.find("Engine("), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(base_ / "TealProxy"));
}

TEST_F(ProgramTest, AnEngineTakesTheHandshakeFromItsFrontEnd)
{
    TealProxy::EngineLaunchSettings settings;
    settings.executable = kProgram;
    settings.documentRoot = base_.string();
    TealProxy::EngineProcess engine = TealProxy::spawnEngine(settings);
    ASSERT_GE(engine.Socket(), 0);

    TealProxy::Wire::Handshake handshake;
    handshake.sessionId = "1";
    handshake.sessionMagic = "ABCDEFGHIJKLMNOP";
    TealProxy::Wire::SendHandshake(engine.Socket(), handshake);
    TealProxy::Wire::Receiver answers(engine.Socket());
    EXPECT_EQ(TealProxy::Wire::ReceiveHandshakeAnswer(answers).status, 200);

    // The connection stays in step after the handshake: an option is taken, and a call of an
    // operation that does not exist comes back as a final answer.
    EXPECT_EQ(TealProxy::Wire::SetOption(answers, "fieldmode", "1"), "");
    const auto reply =
        TealProxy::Wire::Call(answers, "noSuchOperation", "{}", [](const std::string&) { return true; });
    EXPECT_NE(reply.status, 200);
}

TEST_F(ProgramTest, TheServiceRunsUntilTheServiceManagerStopsIt)
{
    const std::filesystem::path log = base_ / "service.log";
    std::string program = kProgram;
    std::string service = "--service";
    std::string logOption = "--log";
    std::string logName = log.string();
    char* argv[] = {program.data(), service.data(), logOption.data(), logName.data(), nullptr};
    pid_t pid = -1;
    std::vector<char*> envp = Environment();
    ASSERT_EQ(::posix_spawn(&pid, kProgram.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    // The stop request of the service manager is SIGTERM; it counts once the service runs.
    for (int i = 0; i < 3000 && ReadFile(log).find("Service state: running") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string text = ReadFile(log);
    const char* const steps[] = {"START request received",      "Service state: start pending",
                                 "Service state: running",      "STOP request received",
                                 "Service state: stop pending", "Service state: stopped"};
    std::size_t at = 0;
    for (const char* step : steps) {
        at = text.find(step, at);
        EXPECT_NE(at, std::string::npos) << step << " missing in order in:\n" << text;
        if (at == std::string::npos) {
            break;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(base_ / "TealProxy"));
}

} // namespace
