// Tree edits that cannot happen are refused before anything changes: an element path that leads to
// no element (a typo, ids of a tree the message text has since renewed) on every operation that
// takes one, and a deletion that would leave the message without any set. Each refusal is error
// 50006 naming the argument, with the text and the undo history as they were.
#include "tests/e2e/EditSession.h"

#include <algorithm>

namespace {

using namespace E2e;

// One operation that reads an element path, and the arguments around the path.
struct PathOperation
{
    const char* function;
    const char* argument; // the argument the path is read from, which the refusal names
    // Whether an empty path is refused too: it names the message itself, which some operations
    // take as their place (a copy of the first set, an insertion in front).
    bool needsElement;
    std::function<Json(const Json& path)> arguments;
};

class TreeEditRefusal : public EditSession
{
protected:
    // Every operation that takes an element path, with set the path of an existing set (the
    // other end of a deletion run, the place of a set inserted beside it).
    static std::vector<PathOperation> Operations(const Json& set, int pn)
    {
        const Json newSet = {{"t", "SET"}, {"pn", pn}};
        auto only = [](const char* name) { return [name](const Json& p) { return Json{{name, p}}; }; };
        auto insert = [newSet](const Json& p) {
            return Json{{"path", p}, {"insertionPoint", "asSuccessor"}, {"message", {newSet}}};
        };
        return {
            {"deleteElement", "path", true, only("path")},
            {"deleteElements", "start", true,
             [set](const Json& p) {
                 return Json{{"start", p}, {"end", set}};
             }},
            {"deleteElements", "end", true,
             [set](const Json& p) {
                 return Json{{"start", set}, {"end", p}};
             }},
            {"insertElement", "path", false, insert},
            {"insertElements", "path", false, insert},
            {"changeAlternative", "path", true,
             [pn](const Json& p) {
                 return Json{{"path", p}, {"productionNo", pn}, {"automatNo", 1}};
             }},
            {"copyElement", "path", false, only("path")},
            {"expandCompositeField", "path", true, only("path")},
            {"collapseCompositeField", "path", true, only("path")},
            {"changeFieldValue", "path", false,
             [](const Json& p) {
                 return Json{{"path", p}, {"newValue", "X"}};
             }},
            {"getValidAlternatives", "path", false, only("path")},
            {"searchInTree", "path", false,
             [](const Json& p) {
                 return Json{{"path", p}, {"pattern", "X"}, {"ignoreCase", false}};
             }},
        };
    }

    // Each operation with each path is refused naming its argument, and leaves the text and the
    // undo state as they were.
    void ExpectRefused(const std::vector<PathOperation>& operations, const std::vector<Json>& paths,
                       const Json& undoState)
    {
        const std::string text = Download();
        for (const PathOperation& operation : operations) {
            for (const Json& path : paths) {
                if (path.empty() && !operation.needsElement) {
                    continue;
                }
                SCOPED_TRACE(std::string(operation.function) + " " + operation.argument + " " + path.dump());
                const Answer refused = Call(operation.function, operation.arguments(path));
                ASSERT_EQ(refused.status, 472) << refused.body;
                const Json error = Json::parse(refused.body);
                EXPECT_EQ(error["errorCode"], 50006) << refused.body;
                EXPECT_EQ(error["argument"], operation.argument) << refused.body;
                EXPECT_EQ(Download(), text);
            }
        }
        EXPECT_EQ(CallJson("getMessageTree", {{"recurse", true}})["do"], undoState);
    }

    // The paths of the top-level elements.
    static std::vector<Json> TopLevel(const Json& tree)
    {
        std::vector<Json> paths;
        for (const Json& node : tree["message"]) {
            if (node.contains("id")) {
                paths.push_back(Json::array({node["id"]}));
            }
        }
        return paths;
    }
};

TEST_F(TreeEditRefusal, APathThatLeadsToNoElementIsRefusedByEveryOperation)
{
    const Json tree = Open("opgen-valid.txt");
    const Json geodatum =
        PathWhere(tree["message"], [](const Json& n) { return n.value("setId", "") == "GEODATUM"; });
    ASSERT_FALSE(geodatum.empty());
    const int pn = (*NodeAt(tree["message"], geodatum))["pn"];
    Json unknownField = geodatum;
    unknownField.push_back("FLD99999999");
    const std::vector<PathOperation> operations = Operations(geodatum, pn);
    const Json fresh = tree["do"];
    ExpectRefused(operations, {Json::array({"SET99999999"}), unknownField, Json::array()}, fresh);
    // A path of another kind than a list of ids, the id of a set given alone among them.
    ExpectRefused(operations, {geodatum[0], Json(5), Json(true), Json{{"a", geodatum[0]}}}, fresh);
    EXPECT_TRUE(CallJson("undo").value("nothingToUndo", false)) << "nothing was recorded";

    // The message text replaced: the ids of the tree read before lead nowhere, before the next
    // tree read and after it.
    const std::string original = Download();
    std::string replaced = original;
    replaced.replace(replaced.find("GEODATUM/WGE"), 12, "GEODATUM/EUR");
    const Json set = CallJson("setMTFMessage", {{"message", replaced}});
    ASSERT_EQ(set["do"]["undo"], true) << set.dump();
    Json oldField = geodatum;
    oldField.push_back((*NodeAt(tree["message"], geodatum))["children"][0]["id"]);
    const std::vector<Json> stale{TopLevel(tree).front(), oldField};
    // No element has a known id before the tree is read: the run's end is tried after it.
    std::vector<PathOperation> beforeRead = operations;
    beforeRead.erase(std::remove_if(beforeRead.begin(), beforeRead.end(),
                                    [](const PathOperation& o) { return std::string(o.argument) == "end"; }),
                     beforeRead.end());
    ExpectRefused(beforeRead, stale, set["do"]);
    const Json renewed = CallJson("getMessageTree", {{"recurse", true}});
    ASSERT_NE(TopLevel(renewed).front(), stale.front()) << "the ids are renewed";
    const Json renewedSet =
        PathWhere(renewed["message"], [](const Json& n) { return n.value("setId", "") == "GEODATUM"; });
    ExpectRefused(Operations(renewedSet, pn), stale, set["do"]);
    CallJson("undo");
    EXPECT_EQ(Download(), original);
    EXPECT_EQ(CallJson("undo")["do"]["undo"], false) << "one step: the text replacement";

    // An empty path still names the message where an operation takes it so.
    const Json copied = CallJson("copyElement", {{"path", Json::array()}});
    EXPECT_FALSE(copied.value("value", "").empty()) << copied.dump();
    const Json first = TopLevel(CallJson("getMessageTree", {{"recurse", true}})).front();
    const Json inserted = CallJson("insertElements", {{"path", Json::array()},
                                                      {"insertionPoint", "asSuccessor"},
                                                      {"message", {{{"t", "SET"}, {"pn", pn}}}}});
    EXPECT_EQ(inserted["do"]["undo"], true) << inserted.dump();
    const std::vector<Json> now = TopLevel(CallJson("getMessageTree", {{"recurse", true}}));
    ASSERT_GT(now.size(), 1u);
    EXPECT_EQ(now[1], first) << "the new set goes in front";
}

// The text form cannot hold a message without sets: the deletion that would take the last one is
// refused, whether all go at once or one by one, and the undo history walks back through the texts
// the message had, each set once.
TEST_F(TreeEditRefusal, TheLastSetOfTheMessageStays)
{
    for (const char* file : {"genadmin-d-valid.txt", "opgen-valid.txt"}) {
        SCOPED_TRACE(file);
        const Json tree = Open(file);
        const std::vector<Json> top = TopLevel(tree);
        ASSERT_GT(top.size(), 2u);
        const std::string original = Download();

        const Answer all = Call("deleteElements", {{"start", top.front()}, {"end", top.back()}});
        ASSERT_EQ(all.status, 472) << all.body;
        EXPECT_EQ(Json::parse(all.body)["argument"], "start") << all.body;
        EXPECT_EQ(Download(), original);
        EXPECT_EQ(TopLevel(CallJson("getMessageTree", {{"recurse", true}})).size(), top.size());
        EXPECT_EQ(Download(), original);
        EXPECT_TRUE(CallJson("undo").value("nothingToUndo", false)) << "nothing was recorded";

        // All but the first at once, then the first alone.
        const Json runReply = CallJson("deleteElements", {{"start", top[1]}, {"end", top.back()}});
        EXPECT_EQ(runReply["do"]["undo"], true) << runReply.dump();
        const std::string run = Download();
        EXPECT_NE(run, original);
        EXPECT_EQ(TopLevel(CallJson("getMessageTree", {{"recurse", true}})), std::vector<Json>{top[0]});
        const Answer last = Call("deleteElement", {{"path", top[0]}});
        ASSERT_EQ(last.status, 472) << last.body;
        EXPECT_EQ(Json::parse(last.body)["argument"], "path") << last.body;
        EXPECT_EQ(Download(), run);
        CallJson("undo");
        EXPECT_EQ(Download(), original);
        EXPECT_EQ(CallJson("undo")["do"]["undo"], false) << "one step: the run";

        // One by one from the front, with a tree read after each, down to the last.
        std::vector<std::string> walk{original};
        for (std::size_t i = 0; i + 1 < top.size(); ++i) {
            const Json read = CallJson("getMessageTree", {{"recurse", true}});
            ASSERT_EQ(TopLevel(read).front(), top[i]);
            CallJson("deleteElement", {{"path", top[i]}});
            walk.push_back(Download());
        }
        EXPECT_EQ(TopLevel(CallJson("getMessageTree", {{"recurse", true}})), std::vector<Json>{top.back()});
        EXPECT_EQ(ErrorCode("deleteElement", {{"path", top.back()}}), 50006);
        EXPECT_EQ(ErrorCode("deleteElements", {{"start", top.back()}, {"end", top.back()}}), 50006);
        EXPECT_EQ(TopLevel(CallJson("getMessageTree", {{"recurse", true}})), std::vector<Json>{top.back()});
        for (std::size_t i = walk.size() - 1; i-- > 0;) {
            SCOPED_TRACE("undo to text " + std::to_string(i));
            CallJson("undo");
            EXPECT_EQ(Download(), walk[i]);
        }
        EXPECT_EQ(CallJson("undo")["do"]["undo"], false);
        EXPECT_EQ(TopLevel(CallJson("getMessageTree", {{"recurse", true}})), top) << "each set once";
    }
}

// The last sets of a message may stand in a segment: emptying it when nothing else holds a set is
// refused as well.
TEST_F(TreeEditRefusal, TheLastSetsOfASegmentStayWhenNoOtherSetDoes)
{
    const Json tree = Open("opgen-valid.txt");
    const std::vector<Json> top = TopLevel(tree);
    std::size_t segment = 0;
    while (segment < top.size() && (*NodeAt(tree["message"], top[segment]))["t"] != "SEG") {
        ++segment;
    }
    ASSERT_LT(segment, top.size()) << "the sample holds a segment";
    // Everything but the segment goes, in two runs.
    if (segment + 1 < top.size()) {
        CallJson("deleteElements", {{"start", top[segment + 1]}, {"end", top.back()}});
    }
    if (segment > 0) {
        CallJson("deleteElements", {{"start", top[0]}, {"end", top[segment - 1]}});
    }
    const Json left = CallJson("getMessageTree", {{"recurse", true}});
    ASSERT_EQ(TopLevel(left), std::vector<Json>{top[segment]});
    const Json& children = (*NodeAt(left["message"], top[segment]))["children"];
    std::vector<Json> sets;
    for (const Json& child : children) {
        if (child.contains("id") && child["t"] == "SET") {
            sets.push_back(Json::array({top[segment][0], child["id"]}));
        }
    }
    ASSERT_FALSE(sets.empty());
    const std::string text = Download();
    const Answer run = Call("deleteElements", {{"start", sets.front()}, {"end", sets.back()}});
    ASSERT_EQ(run.status, 472) << run.body;
    EXPECT_EQ(Json::parse(run.body)["argument"], "start") << run.body;
    if (sets.size() == 1) {
        EXPECT_EQ(ErrorCode("deleteElement", {{"path", sets.front()}}), 50006);
    } else {
        CallJson("deleteElements", {{"start", sets[1]}, {"end", sets.back()}});
        EXPECT_EQ(ErrorCode("deleteElement", {{"path", sets.front()}}), 50006);
        CallJson("undo");
    }
    EXPECT_EQ(Download(), text);
}

// A component of an expanded composite is written as part of its composite's value: it takes no
// alternative of its own.
TEST_F(TreeEditRefusal, AComponentOfAnExpandedCompositeTakesNoAlternative)
{
    const auto [path, component] = FirstComponentOfExpanded(Open("opgen-valid.txt"), "POSIT", 1);
    ASSERT_FALSE(component.is_null());
    const std::string text = Download();
    const Answer refused =
        Call("changeAlternative",
             {{"path", path}, {"productionNo", component["pn"]}, {"automatNo", component["an"]}});
    ASSERT_EQ(refused.status, 472) << refused.body;
    EXPECT_EQ(Json::parse(refused.body)["argument"], "path") << refused.body;
    EXPECT_EQ(Download(), text);
}

} // namespace
