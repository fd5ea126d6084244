// The program against its floors, side by side and interleaved (teal_bare_http, built with the
// benchmarks): a bare dlib HTTP server, and the same server making one framed exchange with a
// child process per request. One API call against one answer of each floor of the same size; API
// calls of four sessions with and without a fifth client creating and killing sessions;
// createSession against the start of the bare server up to its first answer.
#include "bench/BareServer.h"
#include "bench/BenchProgram.h"

#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>

namespace {

using namespace Bench;
using Clock = std::chrono::steady_clock;

double Micros(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()))];
}

void BM_ApiCallAgainstFloor(benchmark::State& state)
{
    const Program program;
    const std::string target = ApiTarget(program.CreateSession(), "resetUndoStack", "%7B%7D");
    const std::size_t answerBytes = Get(program.Port(), target).body.size();
    const Floors sameSize(answerBytes);
    if (!sameSize.Ready()) {
        state.SkipWithError("a floor server did not answer");
        return;
    }
    std::vector<double> api;
    std::vector<double> bare;
    std::vector<double> pair;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        // The same request to all three: the floors read the same bytes the program does, and
        // answer as many as it does.
        auto start = Clock::now();
        const bool bareOk = Get(sameSize.BarePort(), target).status == 200;
        bare.push_back(Micros(start));
        start = Clock::now();
        const bool pairOk = Get(sameSize.PairPort(), target).status == 200;
        pair.push_back(Micros(start));
        start = Clock::now();
        const bool apiOk = Get(program.Port(), target).status == 200;
        api.push_back(Micros(start));
        if (!bareOk || !pairOk || !apiOk) {
            state.SkipWithError("request failed");
            break;
        }
    }
    state.counters["floor_median_us"] = Percentile(bare, 0.5);
    state.counters["pair_floor_median_us"] = Percentile(pair, 0.5);
    state.counters["api_median_us"] = Percentile(api, 0.5);
    state.counters["api_over_floor"] = Percentile(api, 0.5) / Percentile(bare, 0.5);
    state.counters["api_over_pair_floor"] = Percentile(api, 0.5) / Percentile(pair, 0.5);
    state.counters["floor_p99_us"] = Percentile(bare, 0.99);
    state.counters["pair_floor_p99_us"] = Percentile(pair, 0.99);
    state.counters["api_p99_us"] = Percentile(api, 0.99);
}
BENCHMARK(BM_ApiCallAgainstFloor)->Iterations(5000)->Unit(benchmark::kMicrosecond);

struct CallFigures
{
    double callsPerSecond = 0;
    double p99 = 0;
};

struct ChurnFigures
{
    CallFigures alone;
    CallFigures withStarts;
    int sessionsStarted = 0;
};

// Four sessions call in a loop while the time passes in windows of equal length: in every second
// window a fifth client creates and kills sessions. Alternating short windows keep a drift of the
// machine's speed from favouring either side. A call counts in the window it started in.
ChurnFigures CallsOfFourSessions(const Program& program, int windows, std::chrono::milliseconds window)
{
    std::vector<std::string> targets;
    for (int i = 0; i < 4; ++i) {
        targets.push_back(ApiTarget(program.CreateSession(), "resetUndoStack", "%7B%7D"));
    }
    std::atomic<bool> stop{false};
    std::atomic<bool> churn{false};
    // Per caller and per kind of window (0 alone, 1 with starts): the latencies of its calls.
    std::vector<std::array<std::vector<double>, 2>> latencies(targets.size());
    std::vector<std::thread> callers;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        callers.emplace_back([&, i] {
            while (!stop) {
                const int kind = churn ? 1 : 0;
                const auto start = Clock::now();
                if (Get(program.Port(), targets[i]).status == 200) {
                    latencies[i][kind].push_back(Micros(start));
                }
            }
        });
    }
    std::atomic<int> started{0};
    std::thread creator([&] {
        while (!stop) {
            if (!churn) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            const std::string session = program.CreateSession();
            Get(program.Port(), "/zul/killSession?" + session);
            ++started;
        }
    });
    for (int w = 0; w < windows; ++w) {
        churn = w % 2 == 1;
        std::this_thread::sleep_for(window);
    }
    stop = true;
    for (auto& caller : callers) {
        caller.join();
    }
    creator.join();
    for (const std::string& target : targets) {
        Get(program.Port(), "/zul/killSession?" + target.substr(target.find('?') + 1));
    }
    const double seconds = std::chrono::duration<double>(window).count() * windows / 2;
    ChurnFigures figures;
    for (int kind = 0; kind < 2; ++kind) {
        std::vector<double> all;
        for (const auto& one : latencies) {
            all.insert(all.end(), one[kind].begin(), one[kind].end());
        }
        CallFigures& target = kind == 0 ? figures.alone : figures.withStarts;
        target = {static_cast<double>(all.size()) / seconds, Percentile(all, 0.99)};
    }
    figures.sessionsStarted = started.load();
    return figures;
}

void BM_CallsWhileSessionsStart(benchmark::State& state)
{
    const Program program;
    ChurnFigures figures;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        figures = CallsOfFourSessions(program, 16, std::chrono::milliseconds(500));
    }
    state.counters["calls_per_s_alone"] = figures.alone.callsPerSecond;
    state.counters["calls_per_s_with_starts"] = figures.withStarts.callsPerSecond;
    state.counters["kept_fraction"] = figures.withStarts.callsPerSecond / figures.alone.callsPerSecond;
    state.counters["p99_us_alone"] = figures.alone.p99;
    state.counters["p99_us_with_starts"] = figures.withStarts.p99;
    state.counters["sessions_started"] = figures.sessionsStarted;
}
BENCHMARK(BM_CallsWhileSessionsStart)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CreateSessionAgainstBareStart(benchmark::State& state)
{
    const Program program;
    std::vector<double> create;
    std::vector<double> bareStart;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        auto start = Clock::now();
        const std::string session = program.CreateSession();
        create.push_back(Micros(start) / 1000);
        Get(program.Port(), "/zul/killSession?" + session);

        start = Clock::now();
        const BareServer bare;
        if (!bare.FirstAnswer()) {
            state.SkipWithError("bare server did not answer");
            break;
        }
        bareStart.push_back(Micros(start) / 1000);
    }
    state.counters["create_median_ms"] = Percentile(create, 0.5);
    state.counters["bare_start_median_ms"] = Percentile(bareStart, 0.5);
    state.counters["create_over_bare_start"] = Percentile(create, 0.5) / Percentile(bareStart, 0.5);
}
BENCHMARK(BM_CreateSessionAgainstBareStart)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace
