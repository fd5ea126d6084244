// The undo records against a real document on the shipped catalogue: each edit is made by hand as
// an operation would make it, then undone and redone through the dispatcher; the message text
// (formatted by the engine) must come back exactly.
#include "operations/undo/UndoRecords.h"

#include "proxy/output/tests/SessionFixture.h"

using namespace TealProxy;
using namespace TealProxy::ProxyFunctions;
using Forms::Engine::MtfNode;
using Forms::Engine::MtfNodeList;
using Forms::Engine::NodeIdText;
using Json = JsonUtil::Value;

namespace {

// Opens the sample document in a session and records its formatted text, so each test can edit the
// tree by hand, push the matching undo record and drive "undo" and "redo" through the dispatcher.
// Text() formats the current tree, so after each step the result can be compared with original_ or
// with the text captured just after the edit. TopLevel finds top-level sets by key, Call
// dispatches a command with empty arguments and returns its JSON, and Push puts a record on the
// context's stack. Tests check the JSON answer and the tree itself, including nodes that a record
// still owns when the stack is freed.
class UndoRecordsTest : public Testing::SessionFixture
{
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        document_ = &OpenDocument(Opgen(), Testing::ReadSample("opgen-valid.txt"));
        ASSERT_NE(document_->Root(), nullptr);
        // Captured once the tree is parsed; every undo must bring the formatted text back to
        // exactly this.
        original_ = Text();
    }

    std::string Text() const
    {
        const auto [raw, missing, wrapped] =
            Forms::Engine::FormatMsg(document_->GetMsgId(), document_->Root(), 0, false, 'd');
        // Only the raw text is compared; when formatting gives none, the result is an empty
        // string.
        return raw ? std::string(raw->View()) : std::string();
    }
    // The index-th top-level node whose set has that key.
    MtfNode* TopLevel(const std::string& key, int index = 0) const
    {
        for (MtfNode* n = document_->Root(); n; n = n->next) {
            // The post-decrement runs only for sets with the key, because && short-circuits. With
            // index 1, the first match tests 1 == 0, which fails and leaves index at 0; the second
            // match tests 0 == 0 and is returned.
            if (document_->GetSetKey(n->GetSetNumber()) == key && index-- == 0) {
                return n;
            }
        }
        // Reached when fewer than index + 1 top-level sets have the key.
        return nullptr;
    }
    Json Call(const std::string& name) { return ProxyTest::DispatchJson(Context(), name, "{}"); }
    // Pushes with true, the forced form that UndoStackPushTest shows CanPush accepts after the one
    // allowed push is spent.
    void Push(std::shared_ptr<UndoElement> record) { Context().PushUndo(std::move(record), true); }

    ProxyDocument* document_ = nullptr;
    std::string original_;
};

TEST_F(UndoRecordsTest, AValueChangeFlipsBackAndForthAndLeavesOutAnEmptyValue)
{
    MtfNode* field = TopLevel("GEODATUM")->GetFirstChild();
    ASSERT_STREQ(field->GetText(), "WGE");
    field->SetText("W84");
    // The edit comes first and the record keeps the value it replaced, so the first toggle writes
    // "WGE" back.
    Push(std::make_shared<ChangeDo>(Context(), field, std::string("WGE")));
    const std::string edited = Text();

    const Json undone = Call("undo");
    EXPECT_EQ(undone["command"], "valueChanged");
    EXPECT_EQ(undone["object"], NodeIdText(field));
    EXPECT_EQ(undone["value"], "WGE");
    // doCollect and do.redo come from the ending that every toggle record writes.
    EXPECT_EQ(undone["doCollect"], false);
    EXPECT_EQ(undone["do"]["redo"], true);
    EXPECT_EQ(Text(), original_);
    // Redo swaps again: the record now holds "WGE", and the field gets "W84" back.
    EXPECT_EQ(Call("redo")["value"], "W84");
    EXPECT_EQ(Text(), edited);

    // A value cleared: the answer has no "value" while the field is empty.
    Push(std::make_shared<ChangeDo>(Context(), field, std::nullopt));
    // This record holds no value, so undo clears the field, and the answer then leaves "value"
    // out.
    EXPECT_FALSE(Call("undo").contains("value"));
    EXPECT_EQ(field->GetText(), nullptr);
    // Undo and redo change the document as the edit did: the auto-recover copy must follow.
    Context().SetChanged(false);
    EXPECT_EQ(Call("redo")["value"], "W84");
    EXPECT_TRUE(Context().Changed());
}

TEST_F(UndoRecordsTest, UndoOfDeletingTheFirstNodeMakesItFirstAgain)
{
    MtfNode* first = document_->Root();
    // The root moves on before the node is unlinked, so the document never starts at a node that
    // is out of the tree.
    document_->SetFirstNode(first->next);
    MsgDefHelper::RemoveNode(first, first, false);
    // Null previous and parent mean the node goes back first at the top level, and the record
    // starts out holding it outside the tree.
    Push(std::make_shared<DeleteDo>(Context(), nullptr, nullptr, nullptr, MtfNodeList(first)));
    const std::string edited = Text();
    ASSERT_NE(edited, original_);

    const Json undone = Call("undo");
    EXPECT_EQ(undone["command"], "deleteElement");
    // Putting back adds neither: both neighbours are null, and only the taking-out branch writes
    // "node".
    EXPECT_FALSE(undone.contains("parent"));
    EXPECT_FALSE(undone.contains("node"));
    EXPECT_EQ(undone["message"][0]["id"], NodeIdText(first));
    EXPECT_EQ(document_->Root(), first);
    EXPECT_EQ(Text(), original_);

    const Json redone = Call("redo");
    EXPECT_EQ(redone["node"], NodeIdText(first));
    EXPECT_TRUE(redone.contains("ghosts"));
    EXPECT_EQ(Text(), edited);
    // The context goes with the node held by the record: it is freed with the stack (leak check).
}

TEST_F(UndoRecordsTest, UndoOfAnInsertionTakesTheNodeOutAndRedoPutsItBack)
{
    MtfNode* after = TopLevel("GEODATUM");
    const int gentext = TopLevel("GENTEXT")->GetSetNumber();
    MtfNodeList built = document_->NewSetInstance(gentext, true, nullptr);
    ASSERT_TRUE(built);
    // Released because the tree owns the node once it is linked in. The record gets an empty
    // out-of-tree list, so its first toggle takes the node out.
    MtfNode* inserted = built.release();
    InsertNodeAfter(after, inserted);
    Push(std::make_shared<DeleteDo>(Context(), after, nullptr, inserted, MtfNodeList()));
    const std::string edited = Text();

    const Json undone = Call("undo");
    EXPECT_EQ(undone["node"], NodeIdText(inserted));
    EXPECT_EQ(undone["previous"], NodeIdText(after));
    EXPECT_TRUE(undone.contains("ghosts"));
    EXPECT_EQ(Text(), original_);

    const Json redone = Call("redo");
    EXPECT_EQ(redone["message"][0]["id"], NodeIdText(inserted));
    EXPECT_EQ(after->next, inserted);
    EXPECT_EQ(Text(), edited);
    // Undone again, the stack holds the node out of the tree when it is destroyed.
    Call("undo");
}

TEST_F(UndoRecordsTest, AReplacedElementGetsItsOldIdBack)
{
    MtfNode* set = TopLevel("GEODATUM");
    MtfNode* old = set->GetFirstChild();
    const std::string oldId = NodeIdText(old);
    MtfNodeList built =
        document_->NewFieldInstance(set->GetSetNumber(), old->GetFieldNumber(), true, nullptr);
    ASSERT_TRUE(built);
    MtfNode* fresh = built.release();
    fresh->SetText("W84");
    MsgDefHelper::ReplaceNode(old, old, fresh, false);
    // The fresh node is in the tree and the old one is held out; each toggle swaps them.
    Push(std::make_shared<ReplaceDo>(Context(), nullptr, set, fresh, MtfNodeList(old)));
    const std::string edited = Text();

    const Json undone = Call("undo");
    EXPECT_EQ(undone["command"], "replaceElement");
    // "node" is written before the swap, so it names the node that is leaving the tree.
    EXPECT_EQ(undone["node"], NodeIdText(fresh));
    EXPECT_EQ(undone["parent"], NodeIdText(set));
    EXPECT_EQ(set->GetFirstChild(), old);
    EXPECT_EQ(NodeIdText(old), oldId);
    EXPECT_EQ(Text(), original_);
    // After the undo the old node is in the tree, so redo reports oldId as the node it takes out.
    EXPECT_EQ(Call("redo")["node"], oldId);
    EXPECT_EQ(Text(), edited);
}

TEST_F(UndoRecordsTest, TheMessageTextOfAPendingTemplateFlips)
{
    // With no document, ChangeSourceDo toggles the pending template's text instead; here the
    // template holds "NEW//" and the record holds "OLD//".
    Context().CurrentDocument().reset();
    Context().CurrentTemplate() =
        std::make_shared<ProxyTemplate>(Forms::Engine::TemplateListHolder(), Testing::MessageOf("NEW//"));
    Push(std::make_shared<ChangeSourceDo>(Context(), "OLD//"));
    const Json undone = Call("undo");
    EXPECT_EQ(undone["object"], "SOURCE");
    EXPECT_EQ(undone["value"], "OLD//");
    EXPECT_EQ(Call("redo")["value"], "NEW//");
}

TEST_F(UndoRecordsTest, ReplacingTheTreeResetsTheStack)
{
    MtfNode* first = document_->Root();
    document_->SetFirstNode(first->next);
    MsgDefHelper::RemoveNode(first, first, false);
    Push(std::make_shared<DeleteDo>(Context(), nullptr, nullptr, nullptr, MtfNodeList(first)));
    // A re-parse frees the tree the record points into; undo must then find nothing to undo.
    Call("reparseMessage");
    // The raw text is searched because it holds the "nothingToUndo" marker rather than a record's
    // answer.
    EXPECT_NE(ProxyTest::Dispatch(Context(), "undo", "{}").text.find("\"nothingToUndo\""), std::string::npos);
}

TEST(UndoStackPushTest, APushIsAllowedOncePerCallInsideACompoundOperationOrWithForce)
{
    ProxyTest::ScratchFolder home;
    // A bare context with a scratch settings folder and no document.
    ProxyContext context(nullptr, ProxyTest::Settings(home.Path()));
    UndoStack& stack = context.UndoHistory();
    stack.AllowOnePush(true);
    EXPECT_TRUE(stack.CanPush(false));
    context.PushUndo(std::make_shared<ChangeSourceDo>(context, ""));
    // The single allowed push is spent; only the forced form is still accepted.
    EXPECT_FALSE(stack.CanPush(false));
    EXPECT_TRUE(stack.CanPush(true));
    // A plain push past the allowance throws, and the record is not kept.
    EXPECT_THROW(context.PushUndo(std::make_shared<ChangeSourceDo>(context, "")), std::runtime_error);
    stack.BeginCompound();
    // Opening a compound operation allows plain pushes again.
    EXPECT_TRUE(stack.CanPush(false));
}

} // namespace
