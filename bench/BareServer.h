// The floors the program's answers are set against: teal_bare_http (floor/BareHttpServer.cpp), a
// bare dlib HTTP server in a process of its own, either answering by itself or through one framed
// exchange with a child process over a socket pair, as the program answers through its engine.
#pragma once

#include "bench/BenchProgram.h"

#include <algorithm>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <netinet/in.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Bench {

inline std::uint16_t FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

inline bool Accepts(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// teal_bare_http on a port of its own; killed at the end.
class BareServer
{
public:
    enum class Kind
    {
        Bare,      // the server alone
        SocketPair // the server and one exchange with its child process per request
    };

    // bodyBytes: the size of every answer; 0 for the 60-byte text.
    explicit BareServer(Kind kind = Kind::Bare, std::size_t bodyBytes = 0) : port_(FreePort())
    {
        const std::string program =
            (fs::read_symlink("/proc/self/exe").parent_path() / "teal_bare_http").string();
        std::vector<std::string> arguments{program, std::to_string(port_)};
        if (bodyBytes > 0 || kind == Kind::SocketPair) {
            arguments.push_back(bodyBytes > 0 ? std::to_string(bodyBytes) : "60");
        }
        if (kind == Kind::SocketPair) {
            arguments.emplace_back("pair");
        }
        std::vector<char*> argv;
        for (std::string& word : arguments) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            throw std::runtime_error("cannot start " + program);
        }
    }
    BareServer(const BareServer&) = delete;
    BareServer& operator=(const BareServer&) = delete;
    ~BareServer()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    // Waits until the server answers its first request; false after ten seconds.
    bool FirstAnswer() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Accepts(port_)) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return Get(port_, "/").status == 200;
    }
    std::uint16_t Port() const { return port_; }

private:
    std::uint16_t port_;
    pid_t pid_ = -1;
};

// Both floors for answers of one size.
class Floors
{
public:
    explicit Floors(std::size_t bodyBytes)
        : bare_(BareServer::Kind::Bare, bodyBytes), pair_(BareServer::Kind::SocketPair, bodyBytes)
    {
    }

    bool Ready() const { return bare_.FirstAnswer() && pair_.FirstAnswer(); }
    std::uint16_t BarePort() const { return bare_.Port(); }
    std::uint16_t PairPort() const { return pair_.Port(); }

private:
    BareServer bare_;
    BareServer pair_;
};

// The program's answers set against both floors answering the same request with as many bytes,
// timed in turn so that a drift of the machine's speed favours no arm.
class FloorComparison
{
public:
    using Clock = std::chrono::steady_clock;

    explicit FloorComparison(std::size_t bodyBytes) : floors_(bodyBytes) {}

    bool Ready() const { return floors_.Ready(); }
    // Times one answer of each floor to the target; false when one failed.
    bool TimeFloors(const std::string& target)
    {
        auto start = Clock::now();
        const bool bareOk = Get(floors_.BarePort(), target).status == 200;
        bare_.push_back(Millis(start));
        start = Clock::now();
        const bool pairOk = Get(floors_.PairPort(), target).status == 200;
        pair_.push_back(Millis(start));
        return bareOk && pairOk;
    }
    void AddApi(double millis) { api_.push_back(millis); }
    // Times one answer of the program at port to the target, kept beside the floors' times.
    HttpAnswer TimeApi(std::uint16_t port, const std::string& target)
    {
        const auto start = Clock::now();
        HttpAnswer answer = Get(port, target);
        api_.push_back(Millis(start));
        return answer;
    }

    // <prefix>api_median_ms, floor_median_ms, pair_floor_median_ms and the two ratios.
    void Report(benchmark::State& state, const std::string& prefix = "") const
    {
        const double api = Median(api_);
        state.counters[prefix + "api_median_ms"] = api;
        state.counters[prefix + "floor_median_ms"] = Median(bare_);
        state.counters[prefix + "pair_floor_median_ms"] = Median(pair_);
        state.counters[prefix + "api_over_floor"] = api / std::max(Median(bare_), 1e-9);
        state.counters[prefix + "api_over_pair_floor"] = api / std::max(Median(pair_), 1e-9);
    }

    static double Millis(Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

private:
    static double Median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    }

    Floors floors_;
    std::vector<double> api_;
    std::vector<double> bare_;
    std::vector<double> pair_;
};

} // namespace Bench
