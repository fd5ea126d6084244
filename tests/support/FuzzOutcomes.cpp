#include "tests/support/FuzzOutcomes.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace TestSupport {
namespace {

std::map<std::string, long>& Counts()
{
    static std::map<std::string, long> counts;
    return counts;
}

void PrintCounts()
{
    std::string line = "fuzz outcomes:";
    const char* separator = " ";
    for (const auto& [kind, count] : Counts()) {
        line += separator + kind + "=" + std::to_string(count);
        separator = "; ";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

void CountFuzzOutcome(const std::string& kind)
{
    // The counts are made first, so that they are still there when the line is printed at exit.
    static const bool registered = (Counts(), std::atexit(PrintCounts) == 0);
    (void)registered;
    ++Counts()[kind];
}

} // namespace TestSupport
