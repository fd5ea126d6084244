// Engine start: the command line, the spawn, the inherited connection, and reaping.
#include "WebServer/EngineLink/EngineProcess.h"

#include "WebServer/RunModes/EngineMode.h"
#include "tests/support/ScratchFolder.h"
#include "wire/WireFraming.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace TealProxy;

namespace {

std::vector<std::string> OwnArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0')) {
        args.push_back(arg);
    }
    return args;
}

// When this test program is started as an engine, it behaves as a small one before any test runs:
// it sends its arguments, its open descriptors and its process id as three texts over the
// connection it inherited, and ends when the front end closes it. Plain socket calls only:
// nothing else is initialised yet.
// NOLINTNEXTLINE(cert-err58-cpp): built before main, where a failure ends the test program
const bool kRunsAsTestEngine = [] {
    const std::vector<std::string> args = OwnArguments();
    if (args.size() < 3 || args[0] != kEngineProgramName || args[1] != "--connect") {
        return false;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL); // as the real engine does
    const int fd = std::stoi(args[2]);
    std::string joined;
    for (const auto& arg : args) {
        joined += arg + '\n';
    }
    std::string fds;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.' && entry->d_name != std::to_string(::dirfd(dir))) {
                fds += std::string(entry->d_name) + ' ';
            }
        }
        ::closedir(dir);
    }
    Wire::sendText(fd, joined);
    Wire::sendText(fd, fds);
    Wire::sendText(fd, std::to_string(::getpid()));
    char byte;
    while (::recv(fd, &byte, 1, 0) > 0) {
    }
    ::_exit(0);
}();

std::string SelfExecutable()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

EngineLaunchSettings TestSettings()
{
    EngineLaunchSettings settings;
    settings.executable = SelfExecutable();
    settings.documentRoot = "/srv/gui/";
    return settings;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Waits for the kernel to report the process gone; a zombie still counts as present.
bool ProcessGone(pid_t pid)
{
    for (int i = 0; i < 2000; ++i) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(EngineArguments, CommandLineTable)
{
    struct Case
    {
        EngineLaunchSettings settings;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"", 0, "", "/srv/gui", "", "/ignored", "", false, ""},
         {"TealEngine", "--connect", "4711", "-f", "/srv/gui"}},
        {{"", 0, "", "", "", "", "", false, ""}, {"TealEngine", "--connect", "4711"}},
        {{"", 2, "/var/log/teal proxy.log", "/a b/", "/home/u", "/home/u/work dir/", "", false, ""},
         {"TealEngine", "--connect", "4711", "--debug", "2", "--log", "/var/log/teal proxy.log", "-f", "/a b",
          "--home", "/home/u/work dir"}},
        {{"", 0, "-", "/", "/home/u", "", "", false, ""},
         {"TealEngine", "--connect", "4711", "--log", "-", "-f", "/", "--home", "/home/u"}},
        // The engine loads the front end's configuration file under the front end's trust rule.
        {{"", 0, "", "", "", "", "/etc/teal conf/configuration.txt", true, ""},
         {"TealEngine", "--connect", "4711", "--configuration", "/etc/teal conf/configuration.txt",
          "--trusted-configuration"}},
        // The performance log's name, which the engine keeps from the browsers.
        {{"", 0, "/l/teal.log", "", "", "", "", false, "/l/perf log.txt"},
         {"TealEngine", "--connect", "4711", "--log", "/l/teal.log", "-e", "/l/perf log.txt"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildEngineArguments(4711, c.settings), c.expected);
    }
}

TEST(EngineSockets, TheEngineTakesOnlyAUnixStreamSocketAsItsConnection)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const UniqueFd frontEnd(pair[0]);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const UniqueFd pipeWrite(pipeEnds[1]);
    int datagrams[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, datagrams), 0);
    const UniqueFd datagramOther(datagrams[1]);
    const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(tcp, 0);
    struct Case
    {
        const char* what;
        int descriptor;
        bool served;
    };
    const Case cases[] = {
        {"a pipe", pipeEnds[0], false},
        {"a datagram socket", datagrams[0], false},
        {"a TCP socket", tcp, false},
        {"no descriptor", -1, false},
        {"a Unix stream socket", pair[1], true},
    };
    for (const Case& c : cases) {
        std::string greeting;
        bool closeOnExec = false;
        if (c.served) {
            Wire::sendText(frontEnd.Get(), "hello");
        }
        runAsEngine(c.descriptor, [&](int socket) {
            closeOnExec = (::fcntl(socket, F_GETFD) & FD_CLOEXEC) != 0;
            Wire::recvText(socket, greeting);
        });
        EXPECT_EQ(greeting, c.served ? "hello" : "") << c.what;
        EXPECT_EQ(closeOnExec, c.served) << c.what << ": programs the engine runs must not inherit it";
        if (!c.served && c.descriptor >= 0) {
            ::close(c.descriptor); // a refused descriptor is left to its owner
        }
    }
    // The engine closes its connection when its loop ends: the front end reads the end.
    char byte = 0;
    EXPECT_EQ(::recv(frontEnd.Get(), &byte, 1, 0), 0);
}

TEST(EngineSockets, ConnectWithoutListenerFails)
{
    const UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(probe.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Bound but not listening: a connection to the port is refused.
    EXPECT_FALSE(connectSocket(ntohs(address.sin_port)));
}

TEST(EngineSpawn, EngineConnectsWithItsArgumentsAndOnlyTheStandardStreams)
{
    // A descriptor opened without close-on-exec must still not reach the engine.
    int leaky[2];
    ASSERT_EQ(::pipe(leaky), 0);
    EngineProcess engine = spawnEngine(TestSettings());
    ::close(leaky[0]);
    ::close(leaky[1]);
    ASSERT_NE(engine.Socket(), -1);
    ASSERT_GT(engine.Pid(), 0);

    std::string args, fds;
    ASSERT_TRUE(Wire::recvText(engine.Socket(), args));
    ASSERT_TRUE(Wire::recvText(engine.Socket(), fds));
    const std::vector<std::string> lines = Lines(args);
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[0], "TealEngine");
    EXPECT_EQ(lines[1], "--connect");
    EXPECT_EQ(lines[2], "3");
    EXPECT_EQ(lines[3], "-f");
    EXPECT_EQ(lines[4], "/srv/gui");
    EXPECT_EQ(fds, "0 1 2 3 "); // the standard streams and the connection, nothing else

    const pid_t pid = engine.Pid();
    engine.Close(); // the engine sees the connection end, exits and is reaped
    EXPECT_TRUE(ProcessGone(pid));
}

// An engine dies with its parent, which the kernel takes to be the thread that started it: one
// started for a connection thread that has ended since must live on.
TEST(EngineSpawn, EngineOutlivesTheThreadThatAskedForIt)
{
    EngineProcess engine;
    std::thread([&] { engine = spawnEngine(TestSettings()); }).join();
    ASSERT_NE(engine.Socket(), -1);
    std::string args;
    ASSERT_TRUE(Wire::recvText(engine.Socket(), args));
    bool gone = false;
    for (int i = 0; i < 30 && !gone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        gone = ::kill(engine.Pid(), 0) != 0 && errno == ESRCH;
    }
    EXPECT_FALSE(gone);
}

TEST(EngineSpawn, TwoEnginesAtOnceGetTheirOwnConnections)
{
    auto first = std::async(std::launch::async, [] { return spawnEngine(TestSettings()); });
    auto second = std::async(std::launch::async, [] { return spawnEngine(TestSettings()); });
    const EngineProcess a = first.get();
    const EngineProcess b = second.get();
    ASSERT_NE(a.Socket(), -1);
    ASSERT_NE(b.Socket(), -1);
    EXPECT_NE(a.Pid(), b.Pid());
    for (const EngineProcess* engine : {&a, &b}) {
        std::string args, fds, pid;
        ASSERT_TRUE(Wire::recvText(engine->Socket(), args));
        ASSERT_TRUE(Wire::recvText(engine->Socket(), fds));
        ASSERT_TRUE(Wire::recvText(engine->Socket(), pid));
        EXPECT_EQ(pid, std::to_string(engine->Pid()));
        EXPECT_EQ(fds, "0 1 2 3 ") << "neither engine may hold the other's connection";
    }
}

TEST(EngineSpawn, TheEndOfAnEngineIsReadAtOnce)
{
    // Only the engine may hold its end of the connection: a copy left in the front end would keep
    // the connection open after the engine is gone, and the front end would wait for nothing.
    EngineProcess engine = spawnEngine(TestSettings());
    ASSERT_NE(engine.Socket(), -1);
    std::string args;
    ASSERT_TRUE(Wire::recvText(engine.Socket(), args));
    EXPECT_EQ(::fcntl(engine.Socket(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ::kill(engine.Pid(), SIGKILL);
    pollfd wait{engine.Socket(), POLLIN, 0};
    ASSERT_EQ(::poll(&wait, 1, 10000), 1) << "the end of the engine was not seen";
    std::string rest;
    while (Wire::recvText(engine.Socket(), rest)) {
    }
    char byte = 0;
    EXPECT_EQ(::recv(engine.Socket(), &byte, 1, MSG_DONTWAIT), 0);
}

// A killed engine cannot end the outside programs it runs in process groups of their own: they
// are killed with it, with what they started.
TEST(EngineSpawn, AKilledEngineTakesItsProgramsGroupsAlong)
{
    const std::filesystem::path folder = TestSupport::MakeScratchFolder("teal-engine-kill");
    const std::string file = (folder / "left").string();
    // The "engine" runs a program that leads a group of its own (setsid makes it a session and
    // group leader), which starts one more process.
    const std::string script = "setsid sh -c 'sleep 60 & echo $! > \"$0\"; wait' " + file + " & wait";
    std::vector<std::string> words = {"/bin/sh", "-c", script};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t shell = -1;
    ASSERT_EQ(::posix_spawn(&shell, "/bin/sh", nullptr, nullptr, argv.data(), environ), 0);
    const std::shared_ptr<WatchedChild> child = WatchedChild::Watch(shell);
    pid_t left = -1;
    for (int i = 0; i < 500 && left <= 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(file);
        in >> left;
    }
    ASSERT_GT(left, 0);
    child->Kill();
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
        std::ifstream stat("/proc/" + std::to_string(left) + "/stat");
        std::string line;
        ended = !std::getline(stat, line) || line.find(") Z") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended) << left;
    std::filesystem::remove_all(folder);
}

TEST(EngineSpawn, MissingExecutableFails)
{
    EngineLaunchSettings settings = TestSettings();
    settings.executable = "/nonexistent/tealproxy";
    const EngineProcess engine = spawnEngine(settings);
    EXPECT_EQ(engine.Socket(), -1);
}
