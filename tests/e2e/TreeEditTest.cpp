// Tree edits over HTTP with the real program and engine, on every shipped message type: a field
// change, an insertion, a deletion, an alternative change and a copy each answer their JSON, and
// undo then redo give back the formatted message text exactly.
#include "tests/e2e/EditSession.h"

namespace {

using namespace E2e;

// Where each edit happens in a sample. Sets are named by their set key; fields by entry number.
struct EditCase
{
    const char* file;
    const char* fieldSet; // changeFieldValue on its field 1, and copyElement of the set
    const char* newValue;
    const char* insertAfter; // a new set goes after the first set of this key
    int insertPn;            // its definition number; 0: the same set again
    const char* insertValue; // the value of its field 1
    // Field 1 of this set changes to this entry (types without alternatives: a fresh node of the
    // same entry).
    const char* alternativeSet;
    int alternative;
};

const EditCase kCases[] = {
    {"opgen-valid.txt", "GEODATUM", "W84", "REF", 0, "B", "POSIT", 2},
    {"optask-comms-valid.txt", "COMPLAN", "DELTA", "FREQPLAN", 0, "LINE 4", "COMPLAN", 1},
    {"optask-ew-valid.txt", "EMCONFM", "14", "EMCONPL", 0, "PLAN SHUT", "EMCONFM", 1},
    {"genadmin-d-valid.txt", "SUBJ", "FUEL STATE", "REF", 0, "B", "SUBJ", 1},
    {"k05.1-valid.txt", "UNITID", "204118", "OBSTIME", 4, "ON STATION", "UNITID", 1},
};

bool IsSet(const Json& node, const std::string& key)
{
    return node.value("setId", "") == key;
}

class TreeEdit : public EditSession
{
protected:
    // Runs the edit, then undo and redo, checking the message text after each; leaves the
    // document as it was before the edit. Answers the edit's reply.
    Json RoundTrip(const EditCase& c, const std::string& what, const std::function<Json()>& edit,
                   const std::string& undoTip)
    {
        SCOPED_TRACE(std::string(c.file) + " " + what);
        const std::string original = Download();
        const Json reply = edit();
        EXPECT_EQ(reply["do"]["undotip"], undoTip) << reply.dump();
        const std::string edited = Download();
        EXPECT_NE(edited, original);
        const Json undone = CallJson("undo");
        EXPECT_EQ(undone["command"], undoTip) << undone.dump();
        EXPECT_EQ(undone["doCollect"], false);
        EXPECT_EQ(Download(), original);
        const Json redone = CallJson("redo");
        EXPECT_EQ(redone["command"], undoTip) << redone.dump();
        EXPECT_EQ(Download(), edited);
        CallJson("undo");
        EXPECT_EQ(Download(), original);
        lastUndo_ = undone;
        return reply;
    }

    Json lastUndo_;
};

TEST_F(TreeEdit, EveryShippedTypeEditsAndUndoAndRedoGiveTheTextBack)
{
    for (const EditCase& c : kCases) {
        const Json tree = Open(c.file);
        const Json& top = tree["message"];
        auto inSet = [&](const char* key) { return [key](const Json& node) { return IsSet(node, key); }; };

        // A field value.
        Json fieldPath = PathWhere(top, inSet(c.fieldSet));
        ASSERT_FALSE(fieldPath.empty()) << c.file;
        fieldPath.push_back((*NodeAt(top, fieldPath))["children"][0]["id"]);
        Json reply = RoundTrip(
            c, "changeFieldValue",
            [&] {
                return CallJson("changeFieldValue", {{"path", fieldPath}, {"newValue", c.newValue}});
            },
            "valueChanged");
        EXPECT_TRUE(reply.contains("message")) << reply.dump();
        EXPECT_EQ(lastUndo_["object"], fieldPath.back());

        // A new set after another.
        const Json afterPath = PathWhere(top, inSet(c.insertAfter));
        ASSERT_FALSE(afterPath.empty()) << c.file;
        const int pn = c.insertPn != 0 ? c.insertPn : (*NodeAt(top, afterPath))["pn"].get<int>();
        const Json newSet = {
            {"t", "SET"},
            {"pn", pn},
            {"children", {{{"t", "FLD"}, {"pn", pn}, {"an", 1}, {"v", c.insertValue}, {"id", ""}}}}};
        reply = RoundTrip(
            c, "insertElement",
            [&] {
                return CallJson(
                    "insertElement",
                    {{"path", afterPath}, {"insertionPoint", "asSuccessor"}, {"message", {newSet}}});
            },
            "deleteElement");
        ASSERT_FALSE(reply["message"].empty()) << reply.dump();
        EXPECT_EQ(reply["message"][0]["children"][0]["v"], c.insertValue);
        EXPECT_EQ(lastUndo_["node"], reply["message"][0]["id"]);
        EXPECT_TRUE(lastUndo_.contains("ghosts"));

        // The last set of the message.
        Json lastPath;
        for (const Json& node : top) {
            if (node.contains("id") && node["t"] == "SET") {
                lastPath = Json::array({node["id"]});
            }
        }
        reply = RoundTrip(
            c, "deleteElement",
            [&] {
                return CallJson("deleteElement", {{"path", lastPath}});
            },
            "deleteElement");
        EXPECT_TRUE(reply.contains("ghosts")) << reply.dump();
        EXPECT_EQ(lastUndo_["message"][0]["id"], lastPath[0]);

        // Field 1 of a set becomes another entry, keeping its value.
        Json altPath = PathWhere(top, inSet(c.alternativeSet));
        ASSERT_NE(NodeAt(top, altPath), nullptr) << c.file;
        const Json& altSet = *NodeAt(top, altPath);
        const Json oldField = altSet["children"][0];
        altPath.push_back(oldField["id"]);
        reply = RoundTrip(
            c, "changeAlternative",
            [&] {
                const Json answer = CallJson(
                    "changeAlternative",
                    {{"path", altPath}, {"productionNo", altSet["pn"]}, {"automatNo", c.alternative}});
                // The text does not show the entry, so the new node gets another value too (no
                // record of its own: undo takes the whole node out again).
                Json newPath = altPath;
                newPath.back() = answer["message"][0]["id"];
                CallJson("changeFieldValue",
                         {{"path", newPath}, {"newValue", c.newValue}, {"excludeFromUndo", true}});
                return answer;
            },
            "replaceElement");
        ASSERT_FALSE(reply["message"].empty()) << reply.dump();
        EXPECT_EQ(reply["message"][0]["an"], c.alternative);
        EXPECT_EQ(reply["message"][0]["v"], oldField["v"]); // the value kept
        EXPECT_EQ(lastUndo_["node"], reply["message"][0]["id"]);
        EXPECT_EQ(lastUndo_["message"][0]["id"], oldField["id"]);

        // A copy changes nothing and pushes nothing.
        const std::string before = Download();
        const Json copied = CallJson("copyElement", {{"path", Json::array({fieldPath[0]})}});
        EXPECT_NE(copied.value("value", "").find(c.fieldSet), std::string::npos) << copied.dump();
        EXPECT_EQ(copied["do"]["undo"], false) << copied.dump();
        EXPECT_EQ(Download(), before);
    }
}

TEST_F(TreeEdit, DeleteElementsRemovesTheRunAsOneStepOrNothing)
{
    const Json tree = Open("opgen-valid.txt");
    const Json& top = tree["message"];
    const std::string original = Download();
    std::vector<Json> taskorgs;
    for (const Json& node : top) {
        if (IsSet(node, "TASKORG")) {
            taskorgs.push_back(Json::array({node["id"]}));
        }
    }
    ASSERT_EQ(taskorgs.size(), 3u) << top.dump();

    // An end that names no element (a stale id) or stands before the start deletes nothing.
    for (const Json& end : {Json::array({"SET12345678"}), taskorgs[0], Json::array()}) {
        const Json start = end == taskorgs[0] ? taskorgs[2] : taskorgs[0];
        EXPECT_EQ(ErrorCode("deleteElements", {{"start", start}, {"end", end}}), 50006) << end.dump();
        EXPECT_EQ(Download(), original);
    }
    EXPECT_TRUE(CallJson("undo", Json::object()).value("nothingToUndo", false)) << "nothing was recorded";

    const Json reply = CallJson("deleteElements", {{"start", taskorgs[0]}, {"end", taskorgs[2]}});
    EXPECT_EQ(reply["do"]["undotip"], "deleteElement");
    const std::string edited = Download();
    EXPECT_EQ(edited.find("TASKORG/"), std::string::npos) << edited;
    EXPECT_NE(edited.find("AMPN/BRAMBLE"), std::string::npos) << edited;
    const Json undone = CallJson("undo");
    EXPECT_EQ(undone["do"]["undo"], false) << "one step: " << undone.dump();
    EXPECT_EQ(Download(), original);
    CallJson("redo");
    EXPECT_EQ(Download(), edited);
}

TEST_F(TreeEdit, InsertionsTheTextCannotShowAreRefused)
{
    const Json tree = Open("opgen-valid.txt");
    const Json& top = tree["message"];
    const std::string original = Download();
    const Json geodatum = PathWhere(top, [](const Json& n) { return IsSet(n, "GEODATUM"); });
    const int pn = (*NodeAt(top, geodatum))["pn"];
    Json field = geodatum;
    field.push_back((*NodeAt(top, geodatum))["children"][0]["id"]);
    const Json newField = {{"t", "FLD"}, {"pn", pn}, {"an", 1}, {"v", "W84"}};
    const Json newSet = {{"t", "SET"}, {"pn", pn}};
    const Json setWithSet = {
        {"t", "SET"}, {"pn", pn}, {"children", {{{"t", "SET"}, {"pn", pn}, {"id", ""}}}}};
    const struct
    {
        const char* what;
        Json path;
        const char* point;
        Json node;
    } cases[] = {
        {"a field at message level", geodatum, "asSuccessor", newField},
        {"a set under a field", field, "asFirstChild", newSet},
        {"a set after a field", field, "asSuccessor", newSet},
        {"a field before the first set", Json::array(), "asSuccessor", newField},
        {"a set inside a new set", geodatum, "asSuccessor", setWithSet},
    };
    for (const auto& c : cases) {
        for (const char* operation : {"insertElement", "insertElements"}) {
            EXPECT_EQ(
                ErrorCode(operation, {{"path", c.path}, {"insertionPoint", c.point}, {"message", {c.node}}}),
                50006)
                << c.what << " by " << operation;
            EXPECT_EQ(Download(), original) << c.what;
        }
    }
    // Two sets of which the second does not fit: neither goes in.
    EXPECT_EQ(
        ErrorCode("insertElements",
                  {{"path", geodatum}, {"insertionPoint", "asSuccessor"}, {"message", {newSet, newField}}}),
        50006);
    EXPECT_EQ(Download(), original);
    EXPECT_TRUE(CallJson("undo", Json::object()).value("nothingToUndo", false)) << "nothing was recorded";
}

// insertElements builds and checks every node before it links one, and is one undo step: a bad
// node anywhere in the list is refused naming it, with nothing inserted and nothing recorded.
TEST_F(TreeEdit, InsertElementsIsWholeOrNothingAndOneUndoStep)
{
    const Json tree = Open("opgen-valid.txt");
    const Json& top = tree["message"];
    const std::string original = Download();
    const Json geodatum = PathWhere(top, [](const Json& n) { return IsSet(n, "GEODATUM"); });
    const int pn = (*NodeAt(top, geodatum))["pn"];
    auto setWith = [pn](const char* value) {
        return Json{{"t", "SET"},
                    {"pn", pn},
                    {"children", {{{"t", "FLD"}, {"pn", pn}, {"an", 1}, {"v", value}, {"id", ""}}}}};
    };
    const struct
    {
        const char* what;
        Json second;
        const char* named;
    } bad[] = {
        {"a set number the message does not have", {{"t", "SET"}, {"pn", 4321}}, "message[1]"},
        {"a segment numbered as a set (EXER)", {{"t", "SEG"}, {"pn", 1}}, "message[1]"},
        {"no number", {{"t", "SET"}}, "message[1].pn"},
        {"a number as text", {{"t", "SET"}, {"pn", std::to_string(pn)}}, "message[1].pn"},
        {"an unknown kind", {{"t", "XYZ"}, {"pn", pn}}, "message[1].t"},
    };
    for (const auto& c : bad) {
        const Answer refused = Call(
            "insertElements",
            {{"path", geodatum}, {"insertionPoint", "asSuccessor"}, {"message", {setWith("W84"), c.second}}});
        ASSERT_EQ(refused.status, 472) << c.what << ": " << refused.body;
        const Json error = Json::parse(refused.body);
        EXPECT_EQ(error["errorCode"], 50006) << c.what;
        EXPECT_EQ(error["argument"], c.named) << c.what;
        EXPECT_EQ(Download(), original) << c.what;
    }
    // A segment numbered as a set is refused on its own too, by both operations.
    for (const char* operation : {"insertElement", "insertElements"}) {
        EXPECT_EQ(ErrorCode(operation, {{"path", geodatum},
                                        {"insertionPoint", "asSuccessor"},
                                        {"message", {{{"t", "SEG"}, {"pn", 1}}}}}),
                  50006)
            << operation;
        EXPECT_EQ(Download(), original) << operation;
    }
    EXPECT_TRUE(CallJson("undo", Json::object()).value("nothingToUndo", false)) << "nothing was recorded";

    // Two good sets: both go in, one undo takes both out, one redo puts both back.
    const Json reply = CallJson("insertElements", {{"path", geodatum},
                                                   {"insertionPoint", "asSuccessor"},
                                                   {"message", {setWith("W84"), setWith("E50")}}});
    EXPECT_EQ(reply["do"]["undotip"], "deleteElement") << reply.dump();
    const std::string inserted = Download();
    const std::size_t first = inserted.find("GEODATUM/W84//");
    const std::size_t second = inserted.find("GEODATUM/E50//");
    EXPECT_TRUE(first != std::string::npos && second != std::string::npos && first < second) << inserted;
    const Json undone = CallJson("undo");
    EXPECT_EQ(undone["do"]["undo"], false) << "one step: " << undone.dump();
    EXPECT_EQ(Download(), original);
    CallJson("redo");
    EXPECT_EQ(Download(), inserted);
}

// The values of the fields in the tree, in document order.
void CollectValues(const Json& nodes, std::vector<std::string>& values)
{
    for (const Json& node : nodes) {
        if (!node.contains("id")) {
            continue;
        }
        if (node.value("t", "") == "FLD") {
            values.push_back(node.value("v", ""));
        }
        if (node.contains("children")) {
            CollectValues(node["children"], values);
        }
    }
}

std::vector<std::string> FieldValues(const Json& tree)
{
    std::vector<std::string> values;
    CollectValues(tree["message"], values);
    return values;
}

// A field changes only to an alternative of its own position in its own set's definition: each of
// those changes it, keeping its value, and the text saved opens again value for value; an entry of
// another position or another set, or one that does not exist, is refused naming the argument,
// with the text and the undo history as they were (the text shows no entry number, so such a
// field was written where another one stands and its value read into that one).
TEST_F(TreeEdit, ChangeAlternativeTakesOnlyAnAlternativeOfTheFieldsPosition)
{
    // OPGEN definition numbers: GEODATUM 5 (one entry), POSIT 9 (position 1: entries 1 and 2,
    // position 2: the date-time group, entry 3).
    constexpr int kGeodatum = 5;
    constexpr int kPosit = 9;
    const struct
    {
        const char* set;
        int field; // which child of the set; -1: the set itself
        int productionNo;
        int automatNo;
        const char* refused; // the argument named; "": the change is made
    } cases[] = {
        {"POSIT", 0, kPosit, 1, ""},
        {"POSIT", 0, kPosit, 2, ""},
        {"POSIT", 1, kPosit, 3, ""},
        {"GEODATUM", 0, kGeodatum, 1, ""},
        {"POSIT", 0, kPosit, 3, "automatNo"},
        {"POSIT", 1, kPosit, 2, "automatNo"},
        {"POSIT", 0, kPosit, 0, "automatNo"},
        {"POSIT", 0, kPosit, 99, "automatNo"},
        {"GEODATUM", 0, kGeodatum, 2, "automatNo"},
        {"GEODATUM", 0, kPosit, 2, "productionNo"},
        {"POSIT", 0, kGeodatum, 1, "productionNo"},
        {"POSIT", 0, 1, 1, "productionNo"},
        {"POSIT", -1, kPosit, 1, "path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.set) + " child " + std::to_string(c.field) + " to " +
                     std::to_string(c.productionNo) + "/" + std::to_string(c.automatNo));
        const Json tree = Open("opgen-valid.txt");
        const std::string original = Download();
        Json path = PathWhere(tree["message"], [&](const Json& n) { return IsSet(n, c.set); });
        ASSERT_FALSE(path.empty());
        Json oldField;
        if (c.field >= 0) {
            oldField = (*NodeAt(tree["message"], path))["children"][c.field];
            path.push_back(oldField["id"]);
        }
        const Json arguments = {{"path", path}, {"productionNo", c.productionNo}, {"automatNo", c.automatNo}};
        const Answer answer = Call("changeAlternative", arguments);
        if (*c.refused != '\0') {
            EXPECT_EQ(answer.status, 472) << answer.body;
            const Json error = Json::parse(answer.body);
            EXPECT_EQ(error.value("errorCode", 0), 50006);
            EXPECT_EQ(error.value("argument", ""), c.refused) << answer.body;
            EXPECT_EQ(error.value("cause", "").rfind(c.refused, 0), 0u) << answer.body;
            EXPECT_EQ(Download(), original);
            EXPECT_TRUE(CallJson("undo").value("nothingToUndo", false)) << "nothing was recorded";
            continue;
        }
        EXPECT_EQ(answer.status, 200) << answer.body;
        const Json reply = Json::parse(answer.body);
        if (!reply.contains("message") || reply["message"].empty()) {
            ADD_FAILURE() << reply.dump();
            continue;
        }
        EXPECT_EQ(reply["message"][0]["an"], c.automatNo);
        EXPECT_EQ(reply["message"][0]["v"], oldField["v"]);
        const std::vector<std::string> changed = FieldValues(CallJson("getMessageTree", {{"recurse", true}}));
        const std::string saved = Download();
        const Json reopened = CallJson("loadMessage", {{"message", saved}, {"bestMatch", true}});
        EXPECT_FALSE(reopened.contains("unableToParseMessage")) << saved;
        EXPECT_EQ(FieldValues(CallJson("getMessageTree", {{"recurse", true}})), changed) << saved;
    }
}

// What the browser offers keeps working on every shipped type: the first field of every set
// changes to each alternative getValidAlternatives lists for it (index i of the first position is
// entry i + 1), and undo gives the text back.
TEST_F(TreeEdit, EveryListedAlternativeOfEveryShippedTypeIsTaken)
{
    for (const EditCase& c : kCases) {
        const Json tree = Open(c.file);
        const std::string original = Download();
        int taken = 0;
        for (const Json& top : tree["message"]) {
            const Json& sets = top.value("t", "") == "SEG" ? top["children"] : Json::array({top});
            for (const Json& set : sets) {
                if (set.value("t", "") != "SET" || !set.contains("children") || set["children"].empty() ||
                    set["children"][0].value("t", "") != "FLD") {
                    continue;
                }
                const Json path = PathWhere(tree["message"], [&](const Json& n) { return n == set; });
                Json field = path;
                field.push_back(set["children"][0]["id"]);
                const Json listed = CallJson("getValidAlternatives", {{"path", field}});
                for (const int index : listed.value("alternatives", Json::array())) {
                    SCOPED_TRACE(std::string(c.file) + " " + set.value("setId", "") + " alternative " +
                                 std::to_string(index));
                    const Answer answer =
                        Call("changeAlternative",
                             {{"path", field}, {"productionNo", set["pn"]}, {"automatNo", index + 1}});
                    ASSERT_EQ(answer.status, 200) << answer.body;
                    CallJson("undo");
                    EXPECT_EQ(Download(), original);
                    ++taken;
                }
            }
        }
        EXPECT_GT(taken, 0) << c.file;
    }
}

// A reparse in place reads the message as the tree has it: an edit made since the last text view
// stays, and an edit undone since then does not come back.
TEST_F(TreeEdit, ReparseInPlaceKeepsTheTreeAsItIs)
{
    const Json tree = Open("opgen-valid.txt");
    const Json& top = tree["message"];
    Json field = PathWhere(top, [](const Json& n) { return IsSet(n, "GEODATUM"); });
    ASSERT_FALSE(field.empty());
    field.push_back((*NodeAt(top, field))["children"][0]["id"]);
    const std::string original = Download();
    ASSERT_EQ(original.find("GEODATUM/W84"), std::string::npos) << original;

    // Edited after the text view: the edit survives the reparse.
    CallJson("getMessageAsText", {{"format", "text"}});
    CallJson("changeFieldValue", {{"path", field}, {"newValue", "W84"}});
    CallJson("reparseMessage", Json::object());
    EXPECT_NE(Download().find("GEODATUM/W84"), std::string::npos);

    // Shown in the text view, then undone: the undone value stays out.
    const Json reopened = CallJson("getMessageTree", {{"recurse", true}});
    field = PathWhere(reopened["message"], [](const Json& n) { return IsSet(n, "GEODATUM"); });
    field.push_back((*NodeAt(reopened["message"], field))["children"][0]["id"]);
    CallJson("changeFieldValue", {{"path", field}, {"newValue", "E50"}});
    CallJson("getMessageAsText", {{"format", "text"}});
    CallJson("undo");
    CallJson("reparseMessage", Json::object());
    const std::string after = Download();
    EXPECT_EQ(after.find("GEODATUM/E50"), std::string::npos) << after;
    EXPECT_NE(after.find("GEODATUM/W84"), std::string::npos) << after;
}

} // namespace

namespace {

using namespace E2e;

// The template's metadata in a whole tree is built once and kept: the same tree answers the same
// text every time, until a setting of the template changes, which the next tree shows.
TEST_F(TreeEdit, WholeTreesAnswerTheSameTextUntilTheTemplateChanges)
{
    Open("opgen-valid.txt");
    const Answer first = Call("getMessageTree", Json::object());
    const Answer second = Call("getMessageTree", Json::object());
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.body, second.body);

    const Json sets = Json::parse(first.body)["sets"];
    ASSERT_FALSE(sets.empty());
    const int pn = sets[0]["pn"];
    CallJson("setSectionProperties", {{"prodNo", pn}, {"CustomSectionName", "RENAMED"}});
    const Json renamed = CallJson("getMessageTree");
    EXPECT_EQ(renamed["sets"][0].value("customSectionName", ""), "RENAMED") << renamed["sets"][0].dump();
}

} // namespace
