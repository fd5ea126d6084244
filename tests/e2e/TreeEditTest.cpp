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
