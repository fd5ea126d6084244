// Engine start: the command line, the spawn, the peer check on the connection, and reaping.
#include "WebServer/EngineProcess.h"

#include "WebServer/Common/WireFraming.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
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
// it connects back, sends its arguments and its open descriptors as two texts, and ends when the
// front end closes the connection. Plain socket calls only: nothing else is initialised yet.
// NOLINTNEXTLINE(cert-err58-cpp): built before main, where a failure ends the test program
const bool kRunsAsTestEngine = [] {
    const std::vector<std::string> args = OwnArguments();
    if (args.size() < 3 || args[0] != kEngineProgramName || args[1] != "--connect") {
        return false;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL); // as the real engine does
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(args[2])));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::_exit(3);
    }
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
        {{"", 0, "", "/srv/gui", "", "/ignored"}, {"TealEngine", "--connect", "4711", "-f", "/srv/gui"}},
        {{"", 0, "", "", "", ""}, {"TealEngine", "--connect", "4711"}},
        {{"", 2, "/var/log/teal proxy.log", "/a b/", "/home/u", "/home/u/work dir/"},
         {"TealEngine", "--connect", "4711", "--debug", "2", "--log", "/var/log/teal proxy.log", "-f", "/a b",
          "--home", "/home/u/work dir"}},
        {{"", 0, "-", "/", "/home/u", ""},
         {"TealEngine", "--connect", "4711", "--log", "-", "-f", "/", "--home", "/home/u"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildEngineArguments(4711, c.settings), c.expected);
    }
}

TEST(EngineSockets, ListenerIsLoopbackOnlyAndCloseOnExec)
{
    std::uint16_t port = 0;
    const UniqueFd listener = listenSocket(port);
    ASSERT_TRUE(listener);
    EXPECT_NE(port, 0);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_NE(::fcntl(listener.Get(), F_GETFD) & FD_CLOEXEC, 0);

    // The engine side connects and runs its loop on the connection.
    std::string greeting;
    std::thread engine([&] { runAsEngine(port, [&](int socket) { Wire::recvText(socket, greeting); }); });
    const UniqueFd accepted(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted);
    Wire::sendText(accepted.Get(), "hello");
    engine.join();
    EXPECT_EQ(greeting, "hello");
}

TEST(EngineSockets, ConnectWithoutListenerFails)
{
    std::uint16_t port = 0;
    UniqueFd listener = listenSocket(port);
    listener.Reset(); // nobody listens on the port any more
    EXPECT_FALSE(connectSocket(port));
    bool ran = false;
    runAsEngine(port, [&](int) { ran = true; });
    EXPECT_FALSE(ran);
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
    EXPECT_GT(std::stoi(lines[2]), 0);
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

TEST(EngineSpawn, TwoEnginesAtOnceGetTheirOwnPorts)
{
    auto first = std::async(std::launch::async, [] { return spawnEngine(TestSettings()); });
    auto second = std::async(std::launch::async, [] { return spawnEngine(TestSettings()); });
    EngineProcess a = first.get();
    EngineProcess b = second.get();
    ASSERT_NE(a.Socket(), -1);
    ASSERT_NE(b.Socket(), -1);
    EXPECT_NE(a.Pid(), b.Pid());
    std::string argsA, argsB;
    ASSERT_TRUE(Wire::recvText(a.Socket(), argsA));
    ASSERT_TRUE(Wire::recvText(b.Socket(), argsB));
    EXPECT_NE(Lines(argsA).at(2), Lines(argsB).at(2));
}

TEST(EngineSpawn, ConnectionFromAnotherProcessIsRefused)
{
    std::uint16_t port = 0;
    const UniqueFd listener = listenSocket(port);
    ASSERT_TRUE(listener);

    // This process connects first (without close-on-exec, so a descriptor leak into the engine
    // would also make it pass as the engine's own).
    const UniqueFd intruder(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ASSERT_EQ(::connect(intruder.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // Then a real engine is started against the same listener.
    const std::vector<std::string> args = BuildEngineArguments(port, TestSettings());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, SelfExecutable().c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    EngineProcess engine(acceptEngine(listener.Get(), pid), pid);
    ASSERT_NE(engine.Socket(), -1);
    sockaddr_in intruderEnd{};
    sockaddr_in acceptedPeer{};
    socklen_t length = sizeof intruderEnd;
    ASSERT_EQ(::getsockname(intruder.Get(), reinterpret_cast<sockaddr*>(&intruderEnd), &length), 0);
    length = sizeof acceptedPeer;
    ASSERT_EQ(::getpeername(engine.Socket(), reinterpret_cast<sockaddr*>(&acceptedPeer), &length), 0);
    ASSERT_NE(acceptedPeer.sin_port, intruderEnd.sin_port) << "the intruder's connection was accepted";
    std::string engineArgs;
    ASSERT_TRUE(Wire::recvText(engine.Socket(), engineArgs));
    EXPECT_EQ(Lines(engineArgs).at(2), std::to_string(port));

    char byte;
    EXPECT_EQ(::recv(intruder.Get(), &byte, 1, 0), 0)
        << "the intruder's connection must be closed unanswered";
}

TEST(EngineSpawn, MissingExecutableFails)
{
    EngineLaunchSettings settings = TestSettings();
    settings.executable = "/nonexistent/tealproxy";
    const EngineProcess engine = spawnEngine(settings);
    EXPECT_EQ(engine.Socket(), -1);
}
