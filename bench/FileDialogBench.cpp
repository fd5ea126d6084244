// From outside the program: the file dialog listing a folder of 100,000 files through HTTP and the
// engine, with and without a name filter. Only names and file status are read, never contents.
#include "bench/BenchProgram.h"
#include "tests/support/ScratchFolder.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace Bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 100000;

// A scratch folder of kFiles small files, every tenth a ".tlx"; removed at the end.
class BigFolder
{
public:
    BigFolder()
    {
        path_ = TestSupport::MakeScratchFolder("teal-bench-folder");
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "message-" + std::to_string(i) + (i % 10 == 0 ? ".tlx" : ".txt");
            const int fd = ::open((path_ / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0) {
                (void)::write(fd, "x", 1);
                ::close(fd);
            }
        }
    }
    BigFolder(const BigFolder&) = delete;
    BigFolder& operator=(const BigFolder&) = delete;
    ~BigFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

void ListBigFolder(benchmark::State& state, const std::string& filter)
{
    const BigFolder folder;
    const Program program;
    const std::string session = program.CreateSession();
    // {"path":"<folder>","filter":[...]} with the characters the query needs encoded.
    const std::string target = "/zul/api?" + session + "&func=listFiles&args=%7B%22path%22:%22" +
                               folder.Path().string() + "%22,%22filter%22:%5B" + filter + "%5D%7D";
    std::size_t bytes = 0;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        const HttpAnswer answer = Get(program.Port(), target);
        if (answer.status != 200) {
            state.SkipWithError("listFiles failed");
            break;
        }
        bytes = answer.body.size();
    }
    state.counters["answer_bytes"] = static_cast<double>(bytes);
    state.counters["files"] = kFiles;
}

void BM_ListFilesOf100000(benchmark::State& state)
{
    ListBigFolder(state, "");
}
BENCHMARK(BM_ListFilesOf100000)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ListFilesOf100000Filtered(benchmark::State& state)
{
    ListBigFolder(state, "%22%2A.tlx%22");
}
BENCHMARK(BM_ListFilesOf100000Filtered)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
