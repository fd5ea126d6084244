// The tree edits on real documents of the shipped catalogue, through the dispatcher: what each
// answers, which undo records it leaves, and the faults that must not come back (a refused push
// that changed the tree, records that outlive the tree they point into, a lost sibling chain).
#include "operations/edit/TreeLinks.h"
#include "operations/edit/TreeResult.h"
#include "operations/tests/TreeEditsFixture.h"

#include <set>

namespace {

using namespace TealProxy;
using namespace TealProxy::Testing;
using Json = JsonUtil::Value;
using Forms::Engine::MtfNode;
using Forms::Engine::NodeIdText;

class TreeEdits : public TreeEditsFixture
{
protected:
    void SetUp() override
    {
        TreeEditsFixture::SetUp();
        Open(Opgen(), "opgen-valid.txt");
        original_ = Text();
    }
    std::string original_;
};

TEST_F(TreeEdits, AFieldValueChangeLeavesARecordOnlyWhenItChangedSomethingThatCounts)
{
    MtfNode* set = SetNode("GEODATUM");
    MtfNode* field = set->GetFirstChild();
    const Json path = PathTo(field);
    struct Case
    {
        const char* newValue;
        bool exclude;
        bool recorded;
        const char* afterwards; // null: no value
    };
    const Case cases[] = {
        {"WGE", false, false, "WGE"}, // the same text
        {"W84", true, false, "W84"},  // excluded from undo
        {"", false, true, nullptr},   // cleared; the record keeps "W84"
        {"WGE", false, true, "WGE"},
    };
    int seq = 0;
    for (const Case& c : cases) {
        const Json reply = CallJson(
            "changeFieldValue", {{"path", path}, {"newValue", c.newValue}, {"excludeFromUndo", c.exclude}});
        ASSERT_TRUE(reply.contains("do")) << reply.dump();
        EXPECT_EQ(reply["do"]["seq"], c.recorded ? seq + 1 : seq) << c.newValue;
        seq = reply["do"]["seq"];
        EXPECT_FALSE(reply.contains("validate"));
        if (c.afterwards) {
            EXPECT_STREQ(field->GetText(), c.afterwards);
        } else {
            EXPECT_EQ(field->GetText(), nullptr);
        }
    }
    EXPECT_FALSE(CallJson("undo").contains("value")); // back to the cleared field
    EXPECT_EQ(CallJson("undo")["value"], "W84");
    EXPECT_TRUE(Context().Changed());
}

TEST_F(TreeEdits, ValidationAnswersErrorsOnlyWhenThereAreSome)
{
    MtfNode* set = SetNode("GEODATUM");
    const Json path = PathTo(set->GetFirstChild());
    EXPECT_FALSE(CallJson("changeFieldValue", {{"path", path}, {"newValue", "W84"}, {"validate", true}})
                     .contains("validate"));
    const Json bad = CallJson("changeFieldValue", {{"path", path}, {"newValue", "1"}, {"validate", true}});
    ASSERT_TRUE(bad.contains("validate")) << bad.dump();
    EXPECT_FALSE(bad["validate"].empty());
}

TEST_F(TreeEdits, AnExpandedCompositeTakesItsValueOnlyThroughItsSubfields)
{
    MtfNode* posit = SetNode("POSIT");
    MtfNode* dtg = posit->GetFirstChild()->next;
    Forms::Engine::MtfNodeList expanded = Document().ExpandCompositeField(dtg);
    ASSERT_TRUE(expanded);
    MtfNode* composite = expanded.release();
    MsgDefHelper::ReplaceNode(posit->GetFirstChild(), dtg, composite, true);
    const ProxyTest::Answer refused =
        Call("changeFieldValue", {{"path", PathTo(composite)}, {"newValue", "X"}});
    EXPECT_EQ(refused.status, 472);
    EXPECT_EQ(JsonUtil::Parse(refused.text)["errorCode"], 50006);
    EXPECT_EQ(JsonUtil::Parse(refused.text)["cause"], "path");

    // A sub-field is validated against its component.
    MtfNode* day = composite->GetFirstChild();
    const Json bad =
        CallJson("changeFieldValue", {{"path", PathTo(day)}, {"newValue", "XX"}, {"validate", true}});
    EXPECT_TRUE(bad.contains("validate")) << bad.dump();

    // Another entry keeps the joined value, and undo gives the composite its id back.
    const std::string joined = composite->GetValueText();
    const std::string oldId = NodeIdText(composite);
    const Json changed = CallJson("changeAlternative", {{"path", PathTo(composite)},
                                                        {"productionNo", posit->GetSetNumber()},
                                                        {"automatNo", composite->GetFieldNumber()}});
    ASSERT_FALSE(changed["message"].empty()) << changed.dump();
    EXPECT_EQ(changed["message"][0]["v"], joined);
    const Json undone = CallJson("undo");
    EXPECT_EQ(undone["node"], changed["message"][0]["id"]);
    EXPECT_EQ(undone["message"][0]["id"], oldId);
    EXPECT_EQ(posit->GetFirstChild()->next, composite);
}

TEST_F(TreeEdits, TheWholeTextReplacedKeepsItsTreeAndTheRecordsThatPointIntoItForUndo)
{
    CallJson("deleteElement", {{"path", PathTo(SetNode("GEODATUM"))}});
    const std::string before = Document().Message().GetText();
    const Json reply = CallJson("changeFieldValue", {{"path", {"SOURCE"}}, {"newValue", "NEW TEXT"}});
    EXPECT_EQ(reply.size(), 1u) << reply.dump();
    EXPECT_EQ(reply["do"]["seq"], 2);
    EXPECT_EQ(Document().Root(), nullptr);
    EXPECT_EQ(Document().Message().GetText(), "NEW TEXT");

    const Json undone = CallJson("undo");
    EXPECT_EQ(undone["object"], "SOURCE");
    EXPECT_EQ(undone["value"], before);
    // The tree came back with the text, and with it the deletion's record: its undo puts the set
    // back into that tree.
    ASSERT_NE(Document().Root(), nullptr);
    EXPECT_EQ(CallJson("undo")["command"], "deleteElement");
    EXPECT_NE(SetNode("GEODATUM"), nullptr);
    EXPECT_TRUE(CallJson("undo").contains("nothingToUndo"));

    const std::string now = Document().Message().GetText();
    EXPECT_EQ(CallJson("setMTFMessage", {{"message", "OTHER"}}).size(), 1u);
    EXPECT_EQ(CallJson("undo")["value"], now);
}

TEST_F(TreeEdits, DeletingRowsKeepsSiblingsOfAnotherFieldNumberAndRecordsTheRunAsOneStep)
{
    Open(OptaskComms(), "optask-comms-valid.txt");
    MtfNode* plan = SetNode("FREQPLAN");
    ASSERT_EQ(CountChildren(plan), 4); // line, title, two rows
    MtfNode* first = plan->GetFirstChild();
    MtfNode* lastRow = first->next->next->next;
    const Json reply = CallJson("deleteElements", {{"start", PathTo(first)}, {"end", PathTo(lastRow)}});
    EXPECT_EQ(reply["do"]["seq"], 1) << reply.dump();
    EXPECT_EQ(CountChildren(plan), 2);
    CallJson("undo");
    EXPECT_EQ(CountChildren(plan), 4);
    CallJson("redo");
    EXPECT_EQ(CountChildren(plan), 2);
}

TEST_F(TreeEdits, DeletingFromTheFirstNodeMovesTheFirstNodeAndUndoPutsItBack)
{
    MtfNode* first = Document().Root();
    const Json reply =
        CallJson("deleteElements", {{"start", PathTo(first)}, {"end", PathTo(SetNode("REF"))}});
    EXPECT_EQ(reply["do"]["seq"], 1) << reply.dump();
    EXPECT_EQ(Document().Root(), SetNode("GEODATUM"));
    CallJson("undo");
    EXPECT_EQ(Document().Root(), first);
    EXPECT_EQ(Text(), original_);

    const Json single = CallJson("deleteElement", {{"path", PathTo(first)}});
    EXPECT_TRUE(single.contains("ghosts")) << single.dump();
    EXPECT_NE(Document().Root(), first);
    EXPECT_EQ(CallJson("undo")["message"][0]["id"], NodeIdText(first));
    EXPECT_EQ(Document().Root(), first);
}

TEST_F(TreeEdits, InsertionsGoWhereAskedAndSeveralNodesNeedACompoundOperation)
{
    // The set's field goes first, then a new one takes its place in front.
    MtfNode* set = SetNode("GEODATUM");
    CallJson("deleteElement", {{"path", PathTo(set->GetFirstChild())}});
    const Json field = {{"t", "FLD"}, {"pn", set->GetSetNumber()}, {"an", 1}, {"v", "W84"}};
    const Json inFront = CallJson(
        "insertElement", {{"path", PathTo(set)}, {"insertionPoint", "asFirstChild"}, {"message", {field}}});
    EXPECT_STREQ(set->GetFirstChild()->GetText(), "W84");
    EXPECT_EQ(inFront["message"][0]["id"], NodeIdText(set->GetFirstChild()));
    CallJson("undo");
    CallJson("undo");
    EXPECT_EQ(Text(), original_);

    // Two nodes in one call without a compound operation: the second push would be refused, so
    // the call is refused before either node reaches the tree.
    const Json gentext = {{"t", "SET"}, {"pn", SetNode("GENTEXT")->GetSetNumber()}};
    const Json two = {
        {"path", PathTo(set)}, {"insertionPoint", "asSuccessor"}, {"message", {gentext, gentext}}};
    const ProxyTest::Answer refused = Call("insertElement", two);
    EXPECT_EQ(refused.status, 472);
    EXPECT_EQ(JsonUtil::Parse(refused.text)["cause"], "message") << refused.text;
    EXPECT_EQ(Text(), original_);
    EXPECT_TRUE(CallJson("undo").contains("nothingToUndo")) << "nothing was recorded";

    CallJson("beginCompoundOperation");
    const Json both = CallJson("insertElement", two);
    CallJson("endCompoundOperation");
    // Records are numbered on: the deletion and the insertion above, then these two.
    EXPECT_EQ(both["do"]["seq"].get<int>(), 4) << both.dump();
    EXPECT_EQ(CallJson("undo")["doCollect"], true);
    EXPECT_EQ(CallJson("undo")["doCollect"], false);
    EXPECT_EQ(Text(), original_);

    // insertElements forces its one push: one undo takes both nodes out.
    const Json forced = CallJson("insertElements", two);
    ASSERT_FALSE(forced["message"].empty()) << forced.dump();
    EXPECT_EQ(forced["message"][0]["id"], NodeIdText(set->next));
    EXPECT_EQ(CallJson("undo")["do"]["undo"], false);
    EXPECT_EQ(Text(), original_);

    const ProxyTest::Answer badPoint =
        Call("insertElement", {{"path", PathTo(set)}, {"insertionPoint", "below"}, {"message", {gentext}}});
    EXPECT_EQ(badPoint.status, 472);
    EXPECT_EQ(JsonUtil::Parse(badPoint.text)["argument"], "insertionPoint") << badPoint.text;
}

// Several nodes in one call: the answer is written as text, and says exactly what the tree parts
// built as JSON values (as the other edits build theirs) would say, repeated members included.
TEST_F(TreeEdits, SeveralInsertedNodesAnswerWhatTheirTreePartsAsJsonValuesSay)
{
    MtfNode* geodatum = SetNode("GEODATUM");
    MtfNode* dutyRow = SetNode("DUTY")->GetFirstChild()->next;
    ASSERT_EQ(dutyRow->GetType(), Forms::Engine::kMtfFieldGroup);
    const int gentext = SetNode("GENTEXT")->GetSetNumber();
    const Json sets = {{{"t", "SET"}, {"pn", gentext}}, {{"t", "SET"}, {"pn", gentext}}};
    const Json rows = {{{"t", "FGR"}, {"pn", dutyRow->GetSetNumber()}, {"an", dutyRow->GetFieldNumber()}},
                       {{"t", "FGR"}, {"pn", dutyRow->GetSetNumber()}, {"an", dutyRow->GetFieldNumber()}}};
    // The second POSIT ends at its date-time group: course and speed may follow it.
    MtfNode* dateTime = SetNode("POSIT", 1)->GetFirstChild()->next;
    const int pn = dateTime->GetSetNumber();
    const Json fields = {{{"t", "FLD"}, {"pn", pn}, {"an", 4}, {"v", "095"}},
                         {{"t", "FLD"}, {"pn", pn}, {"an", 5}, {"v", "012"}}};
    struct Case
    {
        const char* operation;
        MtfNode* anchor;
        const char* point;
        const Json& nodes;
    };
    const Case cases[] = {{"insertElements", geodatum, "asSuccessor", sets},
                          {"insertElement", geodatum, "asSuccessor", sets},
                          {"insertElements", dutyRow, "asSuccessor", rows},
                          {"insertElement", dutyRow, "asSuccessor", rows},
                          {"insertElement", dateTime, "asSuccessor", fields}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.nodes.dump());
        MtfNode* anchor = c.anchor;
        const bool nodeByNode = std::string(c.operation) == "insertElement";
        if (nodeByNode) {
            CallJson("beginCompoundOperation");
        }
        const ProxyTest::Answer answer =
            Call(c.operation, {{"path", PathTo(anchor)}, {"insertionPoint", c.point}, {"message", c.nodes}});
        ASSERT_EQ(answer.status, 200) << answer.text;
        MtfNode* first = std::string(c.point) == "asSuccessor" ? anchor->next : anchor->GetFirstChild();
        MtfNode* second = first->next;

        Json expected = Json::object();
        if (nodeByNode) {
            // The first part was written while the second node was not in the tree yet.
            Forms::Engine::MtfNodeList out = Operations::TakeOutOfTree(Document(), second, first);
            Document().ResetGhostItems();
            Operations::AddTreeResult(Document(), expected, Operations::StartIncluded(first, true));
            Operations::LinkIntoTree(Document(), out.release(), first, first->parent);
            Document().ResetGhostItems();
            Operations::AddTreeResult(Document(), expected, Operations::StartIncluded(second, true));
        } else {
            TreeExpandOptions options = Operations::StartIncluded(first, true);
            options.includeFollowing = true;
            Operations::AddTreeResult(Document(), expected, options);
        }
        Context().AddUndoStateToJson(expected);
        EXPECT_EQ(answer.text, JsonUtil::Write(expected));
        EXPECT_NE(answer.text.find(NodeIdText(second)), std::string::npos);
        if (nodeByNode) {
            CallJson("endCompoundOperation");
        }
        CallJson("undo");
        CallJson("undo");
        EXPECT_EQ(Text(), original_);
    }
}

TEST_F(TreeEdits, NodeObjectsFromTheBrowserAreCheckedBeforeAnythingIsBuilt)
{
    const Json path = PathTo(SetNode("GEODATUM"));
    auto insert = [&](const Json& node) {
        return Call("insertElement",
                    {{"path", path}, {"insertionPoint", "asSuccessor"}, {"message", {node}}});
    };
    const ProxyTest::Answer wrongKind = insert({{"t", "XYZ"}, {"pn", 5}});
    EXPECT_EQ(wrongKind.status, 472);
    EXPECT_EQ(JsonUtil::Parse(wrongKind.text)["argument"], "message[0].t") << wrongKind.text;
    // Numbers that name nothing in the definition (a set's number for a segment included) are
    // refused naming the node.
    for (const Json& unknown : {Json{{"t", "SET"}, {"pn", 900000}}, Json{{"t", "FLD"}, {"pn", 5}, {"an", -3}},
                                Json{{"t", "FGR"}, {"pn", 5}, {"an", 1}}, Json{{"t", "SEG"}, {"pn", -1}},
                                Json{{"t", "SEG"}, {"pn", 1}}}) {
        // Fields and groups go where their kind fits: into the set.
        const bool inSet = unknown["t"] == "FLD" || unknown["t"] == "FGR";
        const ProxyTest::Answer answer =
            inSet ? Call("insertElement",
                         {{"path", path}, {"insertionPoint", "asFirstChild"}, {"message", {unknown}}})
                  : insert(unknown);
        EXPECT_EQ(answer.status, 472) << unknown.dump();
        EXPECT_EQ(JsonUtil::Parse(answer.text)["argument"], "message[0]") << answer.text;
    }
    EXPECT_EQ(Text(), original_);

    Json deep = {{"t", "SEG"}, {"pn", 7}, {"id", 0}};
    for (int i = 0; i < 40; ++i) {
        deep = {{"t", "SEG"}, {"pn", 7}, {"id", 0}, {"children", {deep}}};
    }
    EXPECT_EQ(insert(deep).status, 472);
    EXPECT_EQ(Text(), original_);
}

TEST_F(TreeEdits, ATableRowTakesTheReusedValuesOfTheRowItFollows)
{
    Forms::Engine::MtfTemplate settings;
    const int duty = 12; // the DUTY entry of OPGEN
    settings.GetOrAddSetSettings(duty).subfields[Forms::Engine::MtfSubfieldKey{1, 0}].flags |=
        Forms::Engine::MtfSubfieldSettings::kReuseLastValue;
    Open(UserOpgen(settings), "opgen-valid.txt");
    MtfNode* row = SetNode("DUTY");
    ASSERT_EQ(row->GetSetNumber(), duty);
    for (const bool tableRow : {false, true}) {
        const Json reply = CallJson("insertElement", {{"path", PathTo(row)},
                                                      {"insertionPoint", "asSuccessor"},
                                                      {"tableRow", tableRow},
                                                      {"message", {{{"t", "SET"}, {"pn", duty}}}}});
        const char* text = row->next->GetFirstChild()->GetText();
        EXPECT_EQ(std::string(text ? text : ""), tableRow ? "FFG HALCYON" : "") << reply.dump();
        CallJson("undo");
    }
}

TEST_F(TreeEdits, ACopyIsTheElementsTextAndTheFollowingSiblingsStay)
{
    MtfNode* set = SetNode("GEODATUM");
    MtfNode* next = set->next;
    const Json reply = CallJson("copyElement", {{"path", PathTo(set)}});
    EXPECT_EQ(reply["value"], "GEODATUM/WGE//\n") << reply.dump();
    EXPECT_EQ(reply["message"][0]["id"], NodeIdText(set));
    EXPECT_EQ(set->next, next);
    EXPECT_EQ(reply["do"]["undo"], false);
}

TEST_F(TreeEdits, ArgumentsThatAreMissingOrNotJson)
{
    // A required argument left out is refused naming it.
    for (const char* name : {"changeFieldValue", "copyElement", "deleteElement"}) {
        const ProxyTest::Answer missing = Call(name, Json{{"newValue", "X"}});
        EXPECT_EQ(missing.status, 472) << name;
        EXPECT_EQ(JsonUtil::Parse(missing.text)["cause"], "path") << name << ": " << missing.text;
    }
    // Text that is not JSON is refused saying so, before the edit runs.
    for (const char* name : {"changeFieldValue", "deleteElement", "insertElement", "setMTFMessage"}) {
        const ProxyTest::Answer refused = ProxyTest::Dispatch(Context(), name, "not json");
        EXPECT_EQ(refused.status, 472) << name;
        EXPECT_EQ(
            JsonUtil::Parse(refused.text)["cause"].get<std::string>().rfind("the arguments are not JSON", 0),
            0U)
            << name << ": " << refused.text;
    }
    Context().CurrentDocument().reset();
    for (const char* name : {"changeAlternative", "copyElement", "deleteElements", "insertElements",
                             "setMTFMessage", "getDisplaySectionName"}) {
        EXPECT_EQ(ProxyTest::Dispatch(Context(), name, "{}").text, "") << name;
    }
}

TEST_F(TreeEdits, SectionNamesFromAPattern)
{
    EXPECT_EQ(CallJson("getDisplaySectionName"), Json::object());
    EXPECT_EQ(
        CallJson("getDisplaySectionName", {{"CustomSectionName", "PLAIN"}, {"prodNo", 12}, {"index", 0}}),
        Json({{"sectionName", "PLAIN"}}));
    const Json named =
        CallJson("getDisplaySectionName", {{"CustomSectionName", "DUTY %1v"}, {"prodNo", 12}, {"index", 1}});
    EXPECT_EQ(named["sectionName"], "DUTY Ffg Meridian") << named.dump();
    EXPECT_EQ(Document().DisplaySectionName(12, SetNode("DUTY")), "DUTY Ffg Halcyon");
}

} // namespace

namespace TealProxy::Testing {
namespace {

// The answers of insert, undo and redo, now written as text, are exactly the text the JSON value
// of the same members gave: the members around the tree are taken from the answer, the tree is
// rendered into a value again, and the value's text must be the answer.
class EditAnswerText : public TreeEditsFixture
{
protected:
    void ExpectValueText(const std::string& answer, TreeExpandOptions options, const std::string& label)
    {
        const Json parsed = JsonUtil::Parse(answer);
        const std::set<std::string> tree{"sets", "fields", "message", "names", "ghosts"};
        Json expected = Json::object();
        bool treeWritten = false;
        for (const auto& item : parsed.items()) {
            if (tree.count(item.key()) != 0) {
                if (!treeWritten) {
                    Operations::AddTreeResult(Document(), expected, options);
                    treeWritten = true;
                }
                continue;
            }
            expected[item.key()] = item.value();
        }
        ASSERT_TRUE(treeWritten) << label << ": " << answer;
        EXPECT_EQ(answer, JsonUtil::Write(expected)) << label;
    }
    // Inserts a copy of the node's kind after it, undoes and redoes it, checking each answer.
    void InsertUndoRedo(MtfNode* after, const Json& object, const std::string& label)
    {
        MtfNode* parent = after->parent;
        const ProxyTest::Answer inserted =
            Call("insertElement",
                 {{"path", PathTo(after)}, {"insertionPoint", "asSuccessor"}, {"message", {object}}});
        ASSERT_EQ(inserted.status, 200) << label << ": " << inserted.text;
        MtfNode* node = after->next;
        ExpectValueText(inserted.text, Operations::StartIncluded(node, true), label + " insert");
        const ProxyTest::Answer undone = Call("undo", Json::object());
        ASSERT_EQ(undone.status, 200) << label;
        ExpectValueText(undone.text, Operations::ParentMode(parent), label + " undo");
        const ProxyTest::Answer redone = Call("redo", Json::object());
        ASSERT_EQ(redone.status, 200) << label;
        ExpectValueText(redone.text, Operations::StartIncluded(after->next, false), label + " redo");
        Call("undo", Json::object());
    }
};

TEST_F(EditAnswerText, InsertUndoAndRedoAnswerAsTheValueDid)
{
    Open(Opgen(), "opgen-valid.txt");
    for (const char* key : {"GEODATUM", "UNIT", "DUTY", "GENTEXT"}) {
        MtfNode* set = SetNode(key);
        ASSERT_NE(set, nullptr) << key;
        InsertUndoRedo(set, {{"t", "SET"}, {"pn", set->GetSetNumber()}}, std::string("set ") + key);
    }
    // A row inside a set: the answer lists that set's part only.
    MtfNode* duty = SetNode("DUTY");
    MtfNode* row = duty->GetFirstChild()->next;
    ASSERT_NE(row, nullptr);
    InsertUndoRedo(row, {{"t", "FGR"}, {"pn", duty->GetSetNumber()}, {"an", 2}}, "duty row");
}

} // namespace
} // namespace TealProxy::Testing
