// The whole road of an API call with the real engine: HTTP, front end, wire protocol, engine
// process, operation table and back. The program starts without the stand-in engine, so each
// session runs this program in engine mode.
#include "base/config/ConfigKeys.h"
#include "base/text/PercentEncode.h"
#include "proxy/OperationTable.h"
#include "tests/e2e/EditSession.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using TextConversion::percentEncode;

extern char** environ;

namespace {

using namespace E2e;

// NOLINTNEXTLINE(cert-err58-cpp): built before main, where a failure ends the test program
const std::string kProgram = TEAL_BINARY_DIR "/bin/tealproxy";

// The files a process has mapped, one line each (/proc/<pid>/maps).
std::string MappedFiles(pid_t pid)
{
    return ReadFile("/proc/" + std::to_string(pid) + "/maps");
}

class RealEngine : public EditSession
{
protected:
    Answer Api(const std::string& query) { return Get(port_, "/zul/api?" + session_ + "&" + query); }
    Answer Poll() { return Get(port_, "/zul/ka?" + session_ + "&timer=60000"); }
};

TEST_F(RealEngine, ACallTravelsTheWholeRoadAndKillSessionEndsTheEngine)
{
    const std::vector<pid_t> engines = EngineChildren(program_->Pid());
    ASSERT_EQ(engines.size(), 1u);

    const Answer reset = Api("func=resetUndoStack&args=%7B%7D");
    EXPECT_EQ(reset.status, 200);
    EXPECT_EQ(reset.body, R"({"do":{"seq":0,"undo":false,"redo":false}})");

    const Answer unknown = Api("func=noSuchOperation&args=%7B%7D");
    EXPECT_EQ(unknown.status, 472);
    const std::string text = "The server has no operation of this name. Reason: noSuchOperation";
    EXPECT_EQ(unknown.body, R"({"errorMessage":")" + text + R"(","errorCode":50000,"errorText":")" + text +
                                R"(","cause":"noSuchOperation","argument":"noSuchOperation"})");

    EXPECT_EQ(Get(port_, "/zul/killSession?" + session_).status, 200);
    EXPECT_TRUE(Eventually([&] { return !ProcessExists(engines.front()); }));
}

// The engine carries a handler for every operation the browser may name: none answers as an
// unknown name.
TEST_F(RealEngine, EveryOperationHasItsHandler)
{
    for (const std::string_view name : TealProxy::ProxyFunctions::ListedOperationNames()) {
        const Answer answer = Api("func=" + std::string(name) + "&args=%7B%7D");
        EXPECT_EQ(answer.body.find(R"("errorCode":50000,)"), std::string::npos)
            << name << ": " << answer.body;
    }
}

// Every operation given an argument object of 20,000 members (by POST, as a browser sends long
// arguments), on an open message: each answers with a result or an operation error (or fails as
// it does for an empty object, when a member it needs is missing), and the engine serves on.
TEST_F(RealEngine, EveryOperationTakesAnObjectOfManyMembers)
{
    std::string members = "{";
    for (int i = 0; i < 20000; ++i) {
        members += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":" + std::to_string(i);
    }
    members += "}";
    // The form bodies are the same for every operation: encoded once.
    const std::string emptyBody = "args=" + percentEncode("{}");
    const std::string manyBody = "args=" + percentEncode(members);
    const auto post = [this](std::string_view name, const std::string& body) {
        return Http(port_, "POST", "/zul/api?" + session_ + "&func=" + std::string(name),
                    {"Content-Type: application/x-www-form-urlencoded"}, body);
    };
    const Json open = {{"bestMatch", true}, {"message", SampleText("opgen-valid.txt")}};
    ASSERT_EQ(Call("loadMessage", open).status, 200);
    for (const std::string_view name : TealProxy::ProxyFunctions::ListedOperationNames()) {
        const int empty = post(name, emptyBody).status;
        const Answer many = post(name, manyBody);
        EXPECT_TRUE(many.status == 200 || many.status == 472 || many.status == empty)
            << name << " answered " << many.status << " (" << empty
            << " for {}): " << many.body.substr(0, 200);
    }
    EXPECT_EQ(Call("loadMessage", open).status, 200);
}

// Every session start pays for each shared library its engine loads: none that only dlib's
// numeric and image parts would need.
TEST_F(RealEngine, AnEngineLoadsNoNumericOrImageLibraries)
{
    const std::vector<pid_t> engines = EngineChildren(program_->Pid());
    ASSERT_EQ(engines.size(), 1u);
    const std::string mapped = MappedFiles(engines.front());
    ASSERT_NE(mapped.find("libc.so"), std::string::npos);
    for (const char* library : {"libdlib", "libblas", "liblapack", "libgfortran", "libquadmath", "libpng",
                                "libjpeg", "libsqlite3"}) {
        EXPECT_EQ(mapped.find(library), std::string::npos) << library;
    }
}

// Boost comes from its static archives (its shared regex library would bring ICU's i18n library),
// and libzip with the libcrypto it needs is loaded only when the engine first reads a package.
TEST_F(RealEngine, AnEngineLoadsTheZipLibraryOnlyForAPackage)
{
    const std::vector<pid_t> engines = EngineChildren(program_->Pid());
    ASSERT_EQ(engines.size(), 1u);
    const std::string started = MappedFiles(engines.front());
    ASSERT_NE(started.find("libc.so"), std::string::npos);
    for (const char* library : {"libzip", "libcrypto", "libbz2", "libboost", "libicui18n"}) {
        EXPECT_EQ(started.find(library), std::string::npos) << library;
    }

    const auto drop = installation_.Folder() / "data" / "engine" / "autoimport";
    std::filesystem::create_directories(drop);
    std::ofstream(drop / "waiting.cpk") << "not an archive";
    EXPECT_EQ(Api("func=updateSchemas&args=%7B%7D").status, 200);
    EXPECT_NE(MappedFiles(engines.front()).find("libzip"), std::string::npos);
}

TEST_F(RealEngine, SchemaUpdateProgressArrivesThroughKeepAliveAheadOfTheAnswer)
{
    // A package waiting for the automatic import: the engine reports reading and unpacking it.
    const auto drop = installation_.Folder() / "data" / "engine" / "autoimport";
    std::filesystem::create_directories(drop);
    std::ofstream(drop / "waiting.cpk") << "not an archive";

    const Answer started = Api("func=updateSchemas&args=%7B%7D&hndl=H1");
    EXPECT_EQ(started.status, 200);
    std::vector<std::string> notes;
    for (int i = 0; i < 10; ++i) {
        const Answer item = Poll();
        ASSERT_EQ(item.status, 200);
        if (item.HasHeader("zul-handle")) {
            EXPECT_EQ(item.Header("zul-handle"), "H1");
            EXPECT_EQ(item.body, "");
            break;
        }
        EXPECT_TRUE(item.HasHeader("zul-notify"));
        notes.push_back(item.body);
    }
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[0],
              R"({"type":"LoadFile","comm":")" + (drop / ".importing-waiting.cpk").string() + R"("})");
    EXPECT_NE(notes[1].find(R"({"type":"Unpacking")"), std::string::npos) << notes[1];
}

// The engine on its own: the test plays the front end with raw frames (little-endian ints,
// length-prefixed texts) on a socket pair whose other end the engine inherits.
class EngineAlone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        connection_ = ends[0];
        const int engineEnd = ends[1];
        std::vector<std::string> arguments{"TealEngine", "--connect", "3", "--log",
                                           installation_.LogFile().string()};
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (std::string& word : arguments) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, installation_.Folder().c_str());
        posix_spawn_file_actions_adddup2(&actions, engineEnd, 3);
        const int spawned = ::posix_spawn(&pid_, kProgram.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(engineEnd);
        ASSERT_EQ(spawned, 0);
    }
    void TearDown() override
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        ::close(connection_);
    }

    void SendInt(std::int32_t value)
    {
        const auto raw = static_cast<std::uint32_t>(value);
        const char bytes[4] = {static_cast<char>(raw & 0xff), static_cast<char>((raw >> 8) & 0xff),
                               static_cast<char>((raw >> 16) & 0xff), static_cast<char>(raw >> 24)};
        ASSERT_EQ(::send(connection_, bytes, 4, MSG_NOSIGNAL), 4);
    }
    void SendText(const std::string& text)
    {
        SendInt(static_cast<std::int32_t>(text.size()));
        ASSERT_EQ(::send(connection_, text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
    }
    std::int32_t ReceiveInt()
    {
        unsigned char bytes[4] = {};
        std::size_t got = 0;
        while (got < 4) {
            const ssize_t n = ::recv(connection_, bytes + got, 4 - got, 0);
            if (n <= 0) {
                return -1;
            }
            got += static_cast<std::size_t>(n);
        }
        return static_cast<std::int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                         (static_cast<std::uint32_t>(bytes[3]) << 24));
    }
    // The exit status of the engine.
    int ExitStatus()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    Installation installation_;
    int connection_ = -1;
    pid_t pid_ = -1;
};

TEST_F(EngineAlone, AnUnknownOperationCodeEndsTheEngineWithStatus255)
{
    SendText("9");
    SendText("");
    SendInt(1);
    SendInt(0);
    SendInt(0);
    SendText((installation_.Folder() / "tmp" / "session").string());
    SendText((installation_.Folder() / "tmp").string());
    SendText("ABCDEFGHIJKLMNOP");
    SendText("en");
    EXPECT_EQ(ReceiveInt(), 4);
    EXPECT_EQ(ReceiveInt(), 200);
    SendInt(0);
    EXPECT_EQ(ExitStatus(), 255);
    EXPECT_NE(installation_.Log().find("-9): unexpected operation code: 0"), std::string::npos)
        << installation_.Log();
}

TEST_F(EngineAlone, TheEngineEndsWhenTheFrontEndCloses)
{
    SendText("9");
    ::shutdown(connection_, SHUT_RDWR);
    EXPECT_EQ(ExitStatus(), 255);
    EXPECT_NE(installation_.Log().find("): unable to retrieve language from server process"),
              std::string::npos)
        << installation_.Log();
}

} // namespace
