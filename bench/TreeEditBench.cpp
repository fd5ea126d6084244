// From outside the program: inserting one set into a large OPGEN message and undoing it, through
// HTTP, the front end and the engine process, for messages of growing size. The time should
// stay flat as the message grows, apart from the tree JSON the two answers carry.
#include "base/text/PercentEncode.h"
#include "bench/BareServer.h"
#include "bench/BenchProgram.h"
#include "tests/support/FileText.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace Bench;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

constexpr int kDutySet = 12; // the DUTY entry of OPGEN

// The OPGEN sample with DUTY sets added after its last duty until the text has about size bytes.
std::string LargeOpgen(std::size_t size)
{
    std::string text = TestSupport::SampleText("opgen-valid.txt");
    const std::string anchor = "DUTY/AOR BRAMBLE/EW//\n";
    std::string duties;
    for (int n = 0; text.size() + duties.size() < size; ++n) {
        duties += "DUTY/UNIT " + std::to_string(n) + "/AAW/ASWS//\n";
    }
    text.insert(text.find(anchor) + anchor.size(), duties);
    return text;
}

HttpAnswer Api(std::uint16_t port, const std::string& session, const std::string& function,
               const Json& arguments)
{
    return Get(port, "/zul/api?" + session + "&func=" + function +
                         "&args=" + TextConversion::percentEncode(arguments.dump()));
}

// The first DUTY set's object of the tree text, parsed alone: the whole tree of a large message
// as a JSON value takes the client so long on a loaded machine that the session, idle meanwhile,
// is ended before the first edit.
Json FirstDutySet(std::string_view tree)
{
    const auto key = tree.find("\"setId\":\"DUTY\"");
    const auto start = key == std::string_view::npos ? key : tree.rfind("{\"t\":\"SET\"", key);
    if (start == std::string_view::npos) {
        return nullptr;
    }
    // The object ends at the brace that closes its first one; braces inside strings do not count.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = start; i < tree.size(); ++i) {
        const char c = tree[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return Json::parse(tree.substr(start, i + 1 - start));
        }
    }
    return nullptr;
}

// A session with the large message open, and the path of its first DUTY set.
struct LargeMessage
{
    std::string session;
    Json duty; // [set id, id of its duty row]
    std::size_t bytes = 0;
};

bool OpenLarge(const Program& program, std::size_t size, LargeMessage& out)
{
    out.session = program.CreateSession();
    const std::string text = LargeOpgen(size);
    out.bytes = text.size();
    const std::string body =
        "--b0\r\nContent-Disposition: form-data; name=\"file\"; filename=\"large.ad3\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n" +
        text + "\r\n--b0--\r\n";
    const HttpAnswer uploaded =
        Send(program.Port(), "POST /zul/upload?" + out.session +
                                 " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: "
                                 "multipart/form-data; boundary=b0\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body);
    const HttpAnswer opened =
        Api(program.Port(), out.session, "loadMessageFromFile", {{"bestMatch", true}, {"importFile", false}});
    const HttpAnswer tree = Api(program.Port(), out.session, "getMessageTree", Json::object());
    if (uploaded.status != 200 || opened.status != 200 || tree.status != 200) {
        return false;
    }
    const Json duty = FirstDutySet(tree.body);
    if (!duty.is_object()) {
        return false;
    }
    out.duty = {duty["id"], duty["children"][1]["id"]};
    return true;
}

// Times insert + undo of the one node the arguments describe, and reports the median and the size
// of the two answers.
void InsertAndUndo(benchmark::State& state, const std::function<Json(const LargeMessage&)>& insertion)
{
    const Program program;
    LargeMessage message;
    if (!OpenLarge(program, static_cast<std::size_t>(state.range(0)), message)) {
        state.SkipWithError("the message did not open");
        return;
    }
    const Json insert = insertion(message);
    // The sizes of both answers, for floors that answer as many bytes.
    const HttpAnswer firstInsert = Api(program.Port(), message.session, "insertElement", insert);
    const HttpAnswer firstUndo = Api(program.Port(), message.session, "undo", Json::object());
    FloorComparison insertFloors(firstInsert.body.size());
    FloorComparison undoFloors(firstUndo.body.size());
    if (!insertFloors.Ready() || !undoFloors.Ready()) {
        state.SkipWithError("a floor server did not answer");
        return;
    }
    const std::string insertTarget = "/zul/api?" + message.session + "&func=insertElement&args=" +
                                     TextConversion::percentEncode(insert.dump());
    const std::string undoTarget = "/zul/api?" + message.session + "&func=undo&args=%7B%7D";
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's counter is not used
    for (auto _ : state) {
        auto start = Clock::now();
        const HttpAnswer inserted = Get(program.Port(), insertTarget);
        insertFloors.AddApi(FloorComparison::Millis(start));
        start = Clock::now();
        const HttpAnswer undone = Get(program.Port(), undoTarget);
        undoFloors.AddApi(FloorComparison::Millis(start));
        if (inserted.status != 200 || undone.status != 200 ||
            inserted.body.find("\"message\"") == std::string::npos || undone.body.empty()) {
            state.SkipWithError(("edit failed: " + std::string(inserted.body.substr(0, 200))).c_str());
            return;
        }
        if (!insertFloors.TimeFloors(insertTarget) || !undoFloors.TimeFloors(undoTarget)) {
            state.SkipWithError("a floor failed");
            return;
        }
    }
    insertFloors.Report(state, "insert_");
    undoFloors.Report(state, "undo_");
    state.counters["reply_bytes"] = static_cast<double>(firstInsert.body.size() + firstUndo.body.size());
    state.counters["message_bytes"] = static_cast<double>(message.bytes);
}

// A new DUTY set after the first one: both answers list the top-level elements ("ghosts"), so
// they grow with the message.
void BM_InsertAndUndoOneSet(benchmark::State& state)
{
    InsertAndUndo(state, [](const LargeMessage& message) {
        return Json{{"path", {message.duty[0]}},
                    {"insertionPoint", "asSuccessor"},
                    {"message", {{{"t", "SET"}, {"pn", kDutySet}}}}};
    });
}

// A new duty row inside the first DUTY set: the answers list that set's children only.
void BM_InsertAndUndoOneRow(benchmark::State& state)
{
    InsertAndUndo(state, [](const LargeMessage& message) {
        return Json{{"path", message.duty},
                    {"insertionPoint", "asSuccessor"},
                    {"message", {{{"t", "FGR"}, {"pn", kDutySet}, {"an", 2}}}}};
    });
}

BENCHMARK(BM_InsertAndUndoOneSet)
    ->Arg(64 << 10)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Arg(5 << 20)
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertAndUndoOneRow)
    ->Arg(64 << 10)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

} // namespace
