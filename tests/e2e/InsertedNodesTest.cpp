// Nodes the browser sends to insert, with the real program: each is checked against its set's
// definition before anything changes. One that does not fit (a field of another set or of no entry,
// a group's field outside its group, a position given twice or out of order, a set the type does
// not have, a value that would be dropped) is refused with 50006 naming where it stands in the
// argument, with the text and the undo history as they were; one that fits is inserted, saved as
// text and as XML, and opens again field for field.
#include "tests/e2e/EditSession.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace E2e;

// OPGEN definition numbers.
constexpr int kRef = 4;
constexpr int kGeodatum = 5;
constexpr int kUnitSegment = 7;
constexpr int kUnit = 8;
constexpr int kPosit = 9;
constexpr int kDuty = 12;

Json Field(int pn, int an, const char* value)
{
    return {{"t", "FLD"}, {"pn", pn}, {"an", an}, {"v", value}, {"id", ""}};
}

Json Node(const char* t, int pn, const std::vector<Json>& children, int an = 0)
{
    Json node = {{"t", t}, {"pn", pn}, {"id", ""}, {"children", Json(children)}};
    if (an != 0) {
        node["an"] = an;
    }
    return node;
}

// Where an insertion goes: after (or into) the first node of the sample that the test accepts.
struct Anchor
{
    const char* sample;
    std::function<bool(const Json&)> at;
    const char* point;
};

Anchor AfterSet(const char* sample, const char* key)
{
    return {sample, [key](const Json& n) { return n.value("setId", "") == key; }, "asSuccessor"};
}

Anchor AfterValue(const char* value)
{
    return {"opgen-valid.txt", [value](const Json& n) { return n.value("v", "") == value; }, "asSuccessor"};
}

// After the first node of the kind, of set pn when given.
Anchor AfterFirst(const char* t, int pn = 0)
{
    return {"opgen-valid.txt",
            [t, pn](const Json& n) { return n.value("t", "") == t && (pn == 0 || n.value("pn", 0) == pn); },
            "asSuccessor"};
}

class InsertedNodes : public EditSession
{
protected:
    // The insertion's arguments in the anchor's sample, opened unless it is the one open and
    // unchanged (a refused insertion leaves it so).
    Json Arguments(const Anchor& anchor, const std::vector<Json>& nodes, bool fresh)
    {
        if (fresh || anchor.sample != sample_) {
            sample_ = anchor.sample;
            tree_ = Open(anchor.sample);
        }
        const Json path = PathWhere(tree_["message"], anchor.at);
        EXPECT_FALSE(path.empty());
        return {{"path", path}, {"insertionPoint", anchor.point}, {"message", Json(nodes)}};
    }

    std::string sample_;
    Json tree_;
};

TEST_F(InsertedNodes, ANodeThatDoesNotFitItsSetIsRefusedNamingIt)
{
    const std::vector<Json> composite(6, Json{{"v", "1"}});
    const struct
    {
        const char* what;
        Anchor anchor;
        std::vector<Json> nodes;
        const char* named; // the argument the refusal names
    } cases[] = {
        {"a field of another set",
         AfterSet("opgen-valid.txt", "REF"),
         {Node("SET", kRef, {Field(kRef, 1, "B"), Field(kRef, 2, "MSG"), Field(kGeodatum, 1, "WGE")})},
         "message[0].children[2]"},
        {"a field entry the set does not have",
         AfterSet("opgen-valid.txt", "REF"),
         {Node("SET", kRef, {Field(kRef, 1, "B"), Field(kRef, 9, "LOST VALUE")})},
         "message[0].children[1]"},
        {"a child without an id that holds a value",
         AfterSet("opgen-valid.txt", "REF"),
         {Node("SET", kRef, {Json{{"t", "FLD"}, {"pn", kRef}, {"an", 1}, {"v", "B"}}})},
         "message[0].children[0]"},
        {"a field group in a set that has none",
         AfterSet("opgen-valid.txt", "REF"),
         {Node("SET", kRef, {Node("FGR", kRef, {Field(kRef, 1, "B")}, 1)})},
         "message[0].children[0]"},
        {"a position given twice",
         AfterSet("opgen-valid.txt", "REF"),
         {Node("SET", kRef, {Field(kRef, 1, "B"), Field(kRef, 1, "C")})},
         "message[0].children[1]"},
        {"positions out of order",
         AfterSet("opgen-valid.txt", "REF"),
         {Node("SET", kRef, {Field(kRef, 2, "MSG"), Field(kRef, 1, "B")})},
         "message[0].children[1]"},
        {"a group's field outside its group",
         AfterSet("opgen-valid.txt", "DUTY"),
         {Node("SET", kDuty, {Field(kDuty, 1, "FFG NEW"), Field(kDuty, 2, "AAW")})},
         "message[0].children[1]"},
        {"a field outside the group in an occurrence of it",
         AfterSet("opgen-valid.txt", "DUTY"),
         {Node("SET", kDuty, {Field(kDuty, 1, "FFG NEW"), Node("FGR", kDuty, {Field(kDuty, 1, "AAW")}, 2)})},
         "message[0].children[1].children[0]"},
        {"more components than the composite has",
         AfterSet("opgen-valid.txt", "POSIT"),
         {Node("SET", kPosit, {Field(kPosit, 1, "5412N00315W"), Node("FLD", kPosit, composite, 3)})},
         "message[0].children[1].children[5]"},
        {"a value on a set",
         AfterSet("opgen-valid.txt", "REF"),
         {Json{{"t", "SET"}, {"pn", kRef}, {"v", "B"}}},
         "message[0].v"},
        {"a set outside its segment",
         AfterFirst("SEG"),
         {Node("SEG", kUnitSegment, {Node("SET", kRef, {Field(kRef, 1, "B")})})},
         "message[0].children[0]"},
        {"a field of another set into a set", AfterValue("MSG"), {Field(kGeodatum, 1, "WGE")}, "message[0]"},
        {"a field at a position the set holds", AfterValue("MSG"), {Field(kRef, 1, "C")}, "message[0]"},
        {"a set not recognised, which only a message text names",
         AfterSet("opgen-valid.txt", "REF"),
         {Node("SET", 995, {Field(995, 1, "ODD SET")})},
         "message[0]"},
        {"a set the message type does not have",
         AfterSet("k05.1-valid.txt", "UNITID"),
         {Node("SET", 998, {Field(998, 1, "NOTE")})},
         "message[0]"},
        // The argument named, never the value refused.
        {"a character no text holds in a value",
         AfterSet("opgen-valid.txt", "REF"),
         {Node("SET", kRef, {Field(kRef, 1, "A\u0001B")})},
         "message[0].children[0].v"},
    };
    for (const auto& c : cases) {
        for (const char* operation : {"insertElement", "insertElements"}) {
            SCOPED_TRACE(std::string(c.what) + " by " + operation);
            const Json arguments = Arguments(c.anchor, c.nodes, false);
            const std::string original = Download();
            const Answer refused = Call(operation, arguments);
            ASSERT_EQ(refused.status, 472) << refused.body;
            const Json error = Json::parse(refused.body);
            EXPECT_EQ(error["errorCode"], 50006) << refused.body;
            EXPECT_EQ(error["argument"], c.named) << refused.body;
            EXPECT_EQ(error.value("cause", "").rfind(c.named, 0), 0u) << refused.body;
            EXPECT_EQ(Download(), original);
            EXPECT_TRUE(CallJson("undo").value("nothingToUndo", false)) << "nothing was recorded";
        }
    }

    // An insertion point that is neither is named as the argument it is, not as its value.
    Json sideways =
        Arguments(AfterSet("opgen-valid.txt", "REF"), {Node("SET", kRef, {Field(kRef, 1, "B")})}, false);
    sideways["insertionPoint"] = "sideways";
    const Answer refused = Call("insertElements", sideways);
    ASSERT_EQ(refused.status, 472) << refused.body;
    EXPECT_EQ(Json::parse(refused.body)["argument"], "insertionPoint") << refused.body;
}

TEST_F(InsertedNodes, ANodeThatFitsIsSavedAndOpensAgainFieldForField)
{
    const struct
    {
        const char* what;
        Anchor anchor;
        std::vector<Json> nodes;
    } cases[] = {
        {"a whole set, its date-time group by components",
         AfterSet("opgen-valid.txt", "REF"),
         {Node("SET", kRef,
               {Field(kRef, 1, "B"), Field(kRef, 2, "MSG"), Field(kRef, 3, "CTF 9"),
                Node("FLD", kRef,
                     {Json{{"v", "16"}}, Json{{"v", "1200"}}, Json{{"v", "Z"}}, Json{{"v", "APR"}},
                      Json{{"v", "2026"}}},
                     4)})}},
        {"a set with two occurrences of its group",
         AfterSet("opgen-valid.txt", "DUTY"),
         {Node("SET", kDuty,
               {Field(kDuty, 1, "FFG NEW"), Node("FGR", kDuty, {Field(kDuty, 2, "AAW")}, 2),
                Node("FGR", kDuty, {Field(kDuty, 2, "ASW")}, 2)})}},
        // The browser's placeholder of a set that may be added is no node of its own.
        {"a segment with a placeholder in it",
         AfterFirst("SEG"),
         {Node("SEG", kUnitSegment,
               {Node("SET", kUnit, {Field(kUnit, 1, "FFG NEW")}), {{"t", "SET"}, {"pn", kPosit}}})}},
        {"a group occurrence after another",
         AfterFirst("FGR", kDuty),
         {Node("FGR", kDuty, {Field(kDuty, 2, "EW")}, 2)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Json arguments = Arguments(c.anchor, c.nodes, true);
        const std::string original = Download();
        const Answer inserted = Call("insertElements", arguments);
        ASSERT_EQ(inserted.status, 200) << inserted.body;
        EXPECT_NE(Download(), original);
        const Json edited = PlacedShape(CallJson("getMessageTree", {{"recurse", true}})["message"]);
        for (const std::string file : {"m.tlx", "m.xml"}) {
            ASSERT_EQ(WriteFile(file).status, 200) << file;
        }
        for (const std::string file : {"m.tlx", "m.xml"}) {
            EXPECT_EQ(PlacedShape(Reopen(file)["message"]), edited) << file;
        }
    }
}

} // namespace
