// From outside the program: one API call through HTTP, the front end and the engine process;
// creating a session (engine start and handshake); the resident size of an idle engine.
// The program runs from the folder of this benchmark, with a scratch configuration and no
// stand-in engine.
#include "bench/BenchProgram.h"

#include <algorithm>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace Bench;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()))];
}

void SetLatencyCounters(benchmark::State& state, const std::vector<double>& micros)
{
    state.counters["median_us"] = Percentile(micros, 0.5);
    state.counters["p99_us"] = Percentile(micros, 0.99);
}

void BM_ApiCallThroughHttpAndEngine(benchmark::State& state)
{
    const Program program;
    const std::string session = program.CreateSession();
    const std::string target = "/zul/api?" + session + "&func=resetUndoStack&args=%7B%7D";
    std::vector<double> micros;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        const auto start = Clock::now();
        const HttpAnswer answer = Get(program.Port(), target);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (answer.status != 200) {
            state.SkipWithError("call failed");
            break;
        }
    }
    if (!micros.empty()) {
        SetLatencyCounters(state, micros);
    }
    state.counters["idle_engine_rss_kb"] = EngineResidentKb(program.Pid());
}
BENCHMARK(BM_ApiCallThroughHttpAndEngine)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_CreateSession(benchmark::State& state)
{
    const Program program;
    std::vector<double> micros;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::string session = program.CreateSession();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        state.PauseTiming();
        Get(program.Port(), "/zul/killSession?" + session);
        state.ResumeTiming();
    }
    SetLatencyCounters(state, micros);
}
BENCHMARK(BM_CreateSession)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace
