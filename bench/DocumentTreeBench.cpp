// From outside the program: opening a message of 100 KB to 1 MB through HTTP (upload, then
// loadMessageFromFile) and answering its whole browser JSON tree (getMessageTree).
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

// Each iteration uploads the message untimed, then times opening it and answering its whole tree
// from one shared start, so the tree figure includes the open.
void BM_OpenAndWholeTree(benchmark::State& state)
{
    const Program program;
    const std::string session = program.CreateSession();
    // The message size comes from the argument in kilobytes: Arg(250) asks for 250 * 1024 =
    // 256,000 bytes.
    const std::string text = OpgenMessage(static_cast<std::size_t>(state.range(0)) * 1024);
    const std::string open = OpenUploadTarget(session);
    const std::string tree = ApiTarget(session, "getMessageTree", "%7B%7D");
    std::vector<double> millis;
    std::vector<double> openMillis;
    std::size_t treeBytes = 0;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        // Uploading is paused out of the timing, so the benchmark's own time covers only the open
        // and tree requests.
        state.PauseTiming();
        if (Upload(program.Port(), session, "big.tlx", text).status != 200) {
            state.SkipWithError("upload failed");
            break;
        }
        state.ResumeTiming();
        // openMillis takes the open request alone; millis, measured from the same start, takes the
        // open plus the tree.
        const auto start = Clock::now();
        const HttpAnswer opened = Get(program.Port(), open);
        openMillis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        const HttpAnswer answer = Get(program.Port(), tree);
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (opened.status != 200 || answer.status != 200 ||
            answer.body.find("\"message\"") == std::string::npos) {
            state.SkipWithError("open or tree failed");
            break;
        }
        // Only the size of the last successful tree answer is reported.
        treeBytes = answer.body.size();
    }
    // Skipped when the first upload failed, since there is then nothing to take a median of.
    if (!millis.empty()) {
        std::sort(millis.begin(), millis.end());
        std::sort(openMillis.begin(), openMillis.end());
        // The median is the middle element after sorting: with five iterations, index 2; with an
        // even count, the upper of the two middle values.
        state.counters["median_ms"] = millis[millis.size() / 2];
        state.counters["open_median_ms"] = openMillis[openMillis.size() / 2];
        state.counters["message_kb"] = static_cast<double>(text.size()) / 1024;
        state.counters["tree_kb"] = static_cast<double>(treeBytes) / 1024;
    }
}
BENCHMARK(BM_OpenAndWholeTree)
    ->Arg(100)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1024)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
