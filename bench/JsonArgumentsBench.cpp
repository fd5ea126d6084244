// Parsing the JSON argument text of an operation: objects with many members against arrays of the
// same size (the time must grow with the text's length for both).
#include "proxy/json/JsonUtil.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

std::string ObjectText(int members)
{
    std::string text = "{";
    for (int i = 0; i < members; ++i) {
        text += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":" + std::to_string(i);
    }
    return text + "}";
}

std::string ArrayText(int elements)
{
    std::string text = "[";
    for (int i = 0; i < elements; ++i) {
        text += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\"," + std::to_string(i);
    }
    return text + "]";
}

void BM_ParseObjectWithManyMembers(benchmark::State& state)
{
    const std::string text = ObjectText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(JsonUtil::Parse(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseObjectWithManyMembers)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Arg(160000)
    ->Unit(benchmark::kMillisecond);

void BM_ParseArrayOfTheSameSize(benchmark::State& state)
{
    const std::string text = ArrayText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(JsonUtil::Parse(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseArrayOfTheSameSize)->Arg(80000)->Unit(benchmark::kMillisecond);

} // namespace
