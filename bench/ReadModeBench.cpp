// From outside the program: the read-mode JSON (getReadModeMessage) of an open OPGEN message of
// 100 KB to 5 MB through HTTP, with unit reports, a task organisation and a duty matrix, set
// against both floors answering as many bytes; the engine's peak memory during the first call
// beside its memory at rest before it.
#include "bench/BareServer.h"
#include "bench/BenchProgram.h"
#include "bench/EnginePeak.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

using namespace Bench;

std::string ReadModeMessage(std::size_t bytes)
{
    std::string t = "EXER/NORTHERN LANTERN 26/NL26//\n"
                    "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471/0042/MAR/NATO/UNCLASSIFIED//\n"
                    "GEODATUM/WGE//\nGENTEXT/SITUATION/SURFACE GROUP ASSEMBLES WEST OF POINT KESTREL.//\n";
    int n = 0;
    while (t.size() < bytes * 6 / 10) {
        t += "UNIT/FFG " + std::to_string(++n) + "/FFG//\nPOSIT/5412N00315W/171200ZMAR2026/095/012//\n";
    }
    t += "TASKORG/TF 471/SURFACE ACTION FORCE/CTF 471//\n"
         "TASKORG/TG 471.1/ESCORT GROUP/CTG 471.1/FFG 1/FFG 2/FFG 3//\n"
         "TASKORG/TG 471.2/SUPPORT GROUP/CTG 471.2/AOR BRAMBLE//\nAMPN/BRAMBLE JOINS AT POINT KESTREL.//\n";
    n = 0;
    while (t.size() < bytes) {
        t += "DUTY/FFG " + std::to_string(++n) + "/AAW/ASWS/EW/ASUW//\n";
        if (n % 10 == 0) {
            t += "AMPN/HOLDS AAW UNTIL 180600Z.//\n";
        }
    }
    return t + "GENTEXT/COMMANDERS INTENT/MAINTAIN A CONTINUOUS SURFACE PICTURE.//\n";
}

void BM_ReadModeMessage(benchmark::State& state)
{
    const Program program;
    const std::string text = ReadModeMessage(static_cast<std::size_t>(state.range(0)) * 1024);
    const std::string session = program.SessionWithMessage(text);
    if (session.empty()) {
        state.SkipWithError("upload or open failed");
        return;
    }
    const std::string readMode = ApiTarget(session, "getReadModeMessage", "%7B%7D");
    const EnginePeak engine(program.Pid());
    state.counters["rest_kb"] = engine.Kb("VmRSS:");
    engine.Reset();
    const HttpAnswer first = Get(program.Port(), readMode);
    state.counters["peak_kb"] = engine.Kb();
    FloorComparison floors(first.body.size());
    if (!floors.Ready()) {
        state.SkipWithError("a floor server did not answer");
        return;
    }
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        const HttpAnswer answer = floors.TimeApi(program.Port(), readMode);
        if (answer.status != 200 || answer.body.find("\"dut\"") == std::string::npos) {
            state.SkipWithError("no read-mode message with a duty matrix");
            break;
        }
        if (!floors.TimeFloors(readMode)) {
            state.SkipWithError("a floor failed");
            break;
        }
    }
    floors.Report(state);
    state.counters["message_kb"] = static_cast<double>(text.size()) / 1024;
    state.counters["reply_kb"] = static_cast<double>(first.body.size()) / 1024;
}
BENCHMARK(BM_ReadModeMessage)->Arg(100)->Arg(1024)->Arg(5120)->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace
