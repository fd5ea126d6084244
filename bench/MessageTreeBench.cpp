// From outside the program: the whole browser tree of a small and a large message (getMessageTree)
// set against both floors sending the same number of bytes, interleaved; and the resident size of
// an engine holding a large message.
#include "bench/BareServer.h"
#include "bench/BenchProgram.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Bench;

// A new session with an OPGEN message of kilobytes KB open; "" when that failed.
std::string OpenMessage(const Program& program, std::size_t kilobytes)
{
    return program.SessionWithMessage(OpgenMessage(kilobytes * 1024));
}

void BM_WholeTreeAgainstBareServer(benchmark::State& state)
{
    const Program program;
    const std::string session = OpenMessage(program, static_cast<std::size_t>(state.range(0)));
    if (session.empty()) {
        state.SkipWithError("open failed");
        return;
    }
    const std::string tree = ApiTarget(session, "getMessageTree", "%7B%7D");
    const HttpAnswer first = Get(program.Port(), tree);
    if (first.status != 200 || first.body.find("\"message\"") == std::string::npos) {
        state.SkipWithError("tree failed");
        return;
    }
    FloorComparison floors(first.body.size());
    if (!floors.Ready()) {
        state.SkipWithError("a floor server did not answer");
        return;
    }
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        const HttpAnswer answer = floors.TimeApi(program.Port(), tree);
        if (answer.status != 200 || answer.body.size() != first.body.size() || !floors.TimeFloors(tree)) {
            state.SkipWithError("tree or floor failed");
            break;
        }
    }
    floors.Report(state);
    state.counters["tree_kb"] = static_cast<double>(first.body.size()) / 1024;
}
// A small answer takes well under a millisecond, and one slow wake-up of a process moves a median of
// few calls: the small message is timed over many more calls than the large one.
BENCHMARK(BM_WholeTreeAgainstBareServer)->Arg(2)->Iterations(201)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeTreeAgainstBareServer)->Arg(1024)->Iterations(31)->Unit(benchmark::kMillisecond);

void BM_EngineResidentWithMessage(benchmark::State& state)
{
    const Program program;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        const std::string session = OpenMessage(program, static_cast<std::size_t>(state.range(0)));
        if (session.empty()) {
            state.SkipWithError("open failed");
            break;
        }
        // The engine hands freed memory back once at rest: measured after a pause, as between clicks.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        state.counters["rss_after_open_kb"] = EngineResidentKb(program.Pid());
        if (Get(program.Port(), ApiTarget(session, "getMessageTree", "%7B%7D")).status != 200) {
            state.SkipWithError("tree failed");
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        state.counters["rss_after_tree_kb"] = EngineResidentKb(program.Pid());
    }
}
BENCHMARK(BM_EngineResidentWithMessage)->Arg(5120)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
