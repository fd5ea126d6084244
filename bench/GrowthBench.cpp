// From outside the program: the growth table, how the time of whole-message operations grows with
// the message's size. Each row times one operation (loadMessage, validateMessage) on OPGEN
// messages of 1 MB and 5 MB in one session, valid ones and ones with an error every few sets, the
// sizes taken in turn, and reports both medians and the exponent k of time ~ size^k between them
// (1 for time in proportion to the size, 2 for a quadratic step).
#include "bench/BenchProgram.h"
#include "proxy/json/JsonUtil.h"

#include <benchmark/benchmark.h>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Bench;

using Clock = std::chrono::steady_clock;

constexpr std::size_t kSmallKb = 1024;
constexpr std::size_t kLargeKb = 5120;
constexpr int kRounds = 3;

std::string PercentEncoded(const std::string& text)
{
    std::string out;
    out.reserve(text.size() * 3 / 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            out += hex;
        }
    }
    return out;
}

// The session's API call with the arguments as a form body, as the browser posts a long one.
HttpAnswer Post(const Program& program, const std::string& session, const std::string& function,
                const std::string& arguments)
{
    const std::string body = "func=" + function + "&args=" + PercentEncoded(arguments);
    return Send(program.Port(), "POST /zul/api?" + session +
                                    " HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                                    "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body);
}

// An OPGEN message of about the size whose unit reports and duties alternate: every unit report
// after a duty stands out of order, so the message carries an error for every few sets.
std::string FaultyOpgenMessage(std::size_t bytes)
{
    std::string t = "EXER/NORTHERN LANTERN 26/NL26//\n"
                    "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471/0042/MAR/NATO/UNCLASSIFIED//\n";
    for (int n = 1; t.size() < bytes; ++n) {
        t += "UNIT/FFG UNIT " + std::to_string(n) + "/FFG//\n";
        t += "POSIT/5412N00315W/171200ZMAR2026/095/012//\n";
        t += "DUTY/FFG UNIT " + std::to_string(n) + "/AAW/ASWS/EW/ASUW//\n";
    }
    return t + "GENTEXT/COMMANDERS INTENT/MAINTAIN A CONTINUOUS SURFACE PICTURE.//\n";
}

std::string OpenArguments(const std::string& text)
{
    JsonUtil::Value open = JsonUtil::Value::object();
    JsonUtil::SetBool(open, "bestMatch", true);
    JsonUtil::SetString(open, "message", text);
    return JsonUtil::Write(open);
}

enum Operation : int
{
    kLoad,
    kValidate
};

// Milliseconds of one call of the operation on the message (opened first for validateMessage);
// negative when the call failed or a valid message was found faulty.
double TimeOnce(const Program& program, const std::string& session, Operation operation,
                const std::string& openArguments, bool faulty)
{
    if (operation == kValidate && Post(program, session, "loadMessage", openArguments).status != 200) {
        return -1;
    }
    const auto start = Clock::now();
    const HttpAnswer answer = operation == kLoad ? Post(program, session, "loadMessage", openArguments)
                                                 : Post(program, session, "validateMessage", "{}");
    const double millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const bool ok = answer.status == 200 && (operation == kLoad || faulty || answer.body == "[]");
    return ok ? millis : -1;
}

void BM_GrowthFrom1To5MB(benchmark::State& state)
{
    const auto operation = static_cast<Operation>(state.range(0));
    const bool faulty = state.range(1) != 0;
    state.SetLabel(std::string(operation == kLoad ? "loadMessage" : "validateMessage") +
                   (faulty ? ", faulty message" : ", valid message"));
    const Program program;
    const std::string session = program.CreateSession();
    const auto message = faulty ? FaultyOpgenMessage : OpgenMessage;
    const std::string smallText = message(kSmallKb * 1024);
    const std::string largeText = message(kLargeKb * 1024);
    const std::string small = OpenArguments(smallText);
    const std::string large = OpenArguments(largeText);
    std::optional<Growth> growth;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        growth = MeasureGrowth(
            kRounds, static_cast<double>(largeText.size()) / static_cast<double>(smallText.size()),
            [&] { return TimeOnce(program, session, operation, small, faulty); },
            [&] { return TimeOnce(program, session, operation, large, faulty); });
        if (!growth) {
            state.SkipWithError("the call failed or validation found errors");
            return;
        }
    }
    state.counters["ms_1MB"] = growth->small;
    state.counters["ms_5MB"] = growth->large;
    state.counters["exponent"] = growth->exponent;
}
BENCHMARK(BM_GrowthFrom1To5MB)
    ->Args({kLoad, 0})
    ->Args({kValidate, 0})
    ->Args({kLoad, 1})
    ->Args({kValidate, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
