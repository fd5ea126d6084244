// From outside the program: validating a whole opened message of 100 KB to 1 MB through HTTP
// (validateMessage), to show the time and that it grows with the size alone.
#include "bench/BenchProgram.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace Bench;

using Clock = std::chrono::steady_clock;

void BM_ValidateMessage(benchmark::State& state)
{
    const Program program;
    const std::string text = OpgenMessage(static_cast<std::size_t>(state.range(0)) * 1024);
    const std::string session = program.SessionWithMessage(text);
    if (session.empty()) {
        state.SkipWithError("open failed");
        return;
    }
    const std::string validate = ApiTarget(session, "validateMessage", "%7B%7D");
    std::vector<double> millis;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        const auto start = Clock::now();
        const HttpAnswer answer = Get(program.Port(), validate);
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (answer.status != 200 || answer.body != "[]") {
            state.SkipWithError("validation failed or found errors");
            break;
        }
    }
    if (!millis.empty()) {
        std::sort(millis.begin(), millis.end());
        state.counters["median_ms"] = millis[millis.size() / 2];
        state.counters["message_kb"] = static_cast<double>(text.size()) / 1024;
    }
}
BENCHMARK(BM_ValidateMessage)
    ->Arg(100)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1024)
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

} // namespace
