// From outside the program: validating a whole opened message of 100 KB to 1 MB through HTTP
// (validateMessage), to show the time and that it grows with the size alone; and the growth from
// 10,000 to 40,000 sets of a message with an error every few sets, where every error adds its
// place, its texts and its section to the answer.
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

// An OPGEN message of the number of sets whose unit reports and duties alternate: every unit
// report after a duty stands out of order, so about two sets in three carry an error.
std::string FaultyOpgenSets(int sets)
{
    std::string t = "EXER/NORTHERN LANTERN 26/NL26//\n"
                    "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471/0042/MAR/NATO/UNCLASSIFIED//\n";
    for (int n = 1, count = 2; count < sets - 1; ++n, count += 3) {
        t += "UNIT/FFG UNIT " + std::to_string(n) + "/FFG//\n";
        t += "POSIT/5412N00315W/171200ZMAR2026/095/012//\n";
        t += "DUTY/FFG UNIT " + std::to_string(n) + "/AAW/ASWS/EW/ASUW//\n";
    }
    return t + "GENTEXT/COMMANDERS INTENT/MAINTAIN A CONTINUOUS SURFACE PICTURE.//\n";
}

// Milliseconds of one validateMessage of the session's message that finds errors; negative when
// the call failed or found none.
double ValidateMillis(const Program& program, const std::string& session)
{
    const auto start = Clock::now();
    const HttpAnswer answer = Get(program.Port(), ApiTarget(session, "validateMessage", "%7B%7D"));
    const double millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return answer.status == 200 && answer.body != "[]" ? millis : -1;
}

// The two sizes in one program, each opened in its own session and validated in turn, so that the
// ratio compares calls made under the same load; about 4 means time in proportion to the sets.
void BM_ValidateGrowthOfFaultyMessage(benchmark::State& state)
{
    constexpr int kSmallSets = 10000;
    constexpr int kLargeSets = 40000;
    constexpr int kRounds = 7;
    const Program program;
    const std::string small = program.SessionWithMessage(FaultyOpgenSets(kSmallSets));
    const std::string large = program.SessionWithMessage(FaultyOpgenSets(kLargeSets));
    if (small.empty() || large.empty()) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<double> smallMillis;
    std::vector<double> largeMillis;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            smallMillis.push_back(ValidateMillis(program, small));
            largeMillis.push_back(ValidateMillis(program, large));
            if (smallMillis.back() < 0 || largeMillis.back() < 0) {
                state.SkipWithError("validation failed");
                return;
            }
        }
    }
    std::sort(smallMillis.begin(), smallMillis.end());
    std::sort(largeMillis.begin(), largeMillis.end());
    const double s = smallMillis[smallMillis.size() / 2];
    const double l = largeMillis[largeMillis.size() / 2];
    state.counters["ms_10000_sets"] = s;
    state.counters["ms_40000_sets"] = l;
    state.counters["ratio"] = l / s;
}
BENCHMARK(BM_ValidateGrowthOfFaultyMessage)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
