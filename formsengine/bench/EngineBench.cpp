// Parse, validate and format times of a generated 1 MB OPGEN message of the shipped catalogue.
#include "formsengine/Engine.h"
#include "formsengine/catalogue/DataFolders.h"
#include "tests/support/ScratchFolder.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace Forms::Engine;

namespace {

// NOLINTNEXTLINE(cert-err58-cpp): built before main, where a failure ends the program
const MsgId kOpgen{"OPGEN", "APP-11(C) CHANGE01", "OPGEN"};

// About 1 MB: header sets, then unit reports, task organisation and duties in the set order.
const std::string& Message()
{
    static std::string text = [] {
        std::string t = "EXER/NORTHERN LANTERN 26/NL26//\n"
                        "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471/0042/MAR/NATO/UNCLASSIFIED//\n";
        for (int i = 0; i < 2000; ++i) {
            t += "REF/A/MSG/CTF 471/151800ZMAR2026//\n";
        }
        t += "GEODATUM/WGE//\nGENTEXT/SITUATION/SURFACE GROUP ASSEMBLES WEST OF POINT KESTREL.//\n";
        int n = 0;
        while (t.size() < std::size_t{700} * 1024) {
            t += "UNIT/FFG UNIT " + std::to_string(++n) + "/FFG//\n";
            t += "POSIT/5412N00315W/171200ZMAR2026/095/012//\n";
        }
        while (t.size() < std::size_t{1024} * 1024) {
            t += "DUTY/FFG UNIT " + std::to_string(++n) + "/AAW/ASWS/EW/ASUW//\n";
        }
        t += "GENTEXT/COMMANDERS INTENT/MAINTAIN A CONTINUOUS SURFACE PICTURE.//\n";
        return t;
    }();
    return text;
}

void SetUp()
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    // Removed when the program ends.
    static const TestSupport::ScratchFolder data("formsengine-bench");
    EngineFolders f;
    f.tealData = data.Path().string();
    f.shipped = std::string(TEAL_SOURCE_DIR) + "/formsengine/data";
    SetEngineFolders(f);
}

void BM_Parse(benchmark::State& state)
{
    SetUp();
    RAW_T raw = RawView(Message());
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        auto result = ParseMsg(kOpgen, 0, 0, 0, raw, false, false);
        benchmark::DoNotOptimize(std::get<1>(result).Get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Message().size()));
}

void BM_Validate(benchmark::State& state)
{
    SetUp();
    auto [errors, tree, kind, code] = ParseMsg(kOpgen, 0, 0, 0, RawView(Message()), false, false);
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        auto list = ValidateMsg(kOpgen, kCheckAll, 0, 0, 0, tree.Get(), false, false);
        benchmark::DoNotOptimize(list.Get());
    }
}

void BM_Format(benchmark::State& state)
{
    SetUp();
    auto [errors, tree, kind, code] = ParseMsg(kOpgen, 0, 0, 0, RawView(Message()), false, false);
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        auto [raw, inserted, notFormattable] = FormatMsg(kOpgen, tree.Get(), 0, false, 't');
        benchmark::DoNotOptimize(raw.Get());
    }
}

} // namespace

BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Validate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Format)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
