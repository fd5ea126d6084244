// canLoadContents and loadContents: guard values, empty text, display, and insertion as one undo
// step.
#include "operations/edit/ContentOperations.h"

#include "operations/tests/TreeEditsFixture.h"

#include <gtest/gtest.h>

namespace TealProxy::Testing {
namespace {

using namespace ProxyFunctions;
using namespace Operations;
namespace FE = Forms::Engine;

class ContentOperations : public TreeEditsFixture
{
protected:
    // Builds the arguments as JSON text: the content is dumped as a JSON string so newlines and
    // quotes in a sample survive, and more is pasted raw before the closing brace, so it must
    // start with a comma; Args(1, "X") gives {"pn":1,"content":"X"}.
    static std::string Args(int pn, const std::string& content, const std::string& more = "")
    {
        return R"({"pn":)" + std::to_string(pn) + R"(,"content":)" + JsonUtil::Value(content).dump() + more +
               "}";
    }
    // Walks only the root's sibling chain, so nodes inside sets or segments are not counted.
    static std::vector<int> TopLevelSets(const ProxyDocument& document)
    {
        std::vector<int> numbers;
        for (const MtfNode* node = document.Root(); node != nullptr; node = node->next) {
            numbers.push_back(node->GetSetNumber());
        }
        return numbers;
    }
};

TEST_F(ContentOperations, GuardsAndEmptyText)
{
    // With no document open, the check answers false and the load answers empty text instead of
    // failing.
    EXPECT_EQ(CanLoadContents(Context(), Args(1, "X")), R"({"canLoadContents":false})");
    EXPECT_EQ(LoadContents(Context(), Args(1, "X")), "");
    OpenDocument(Opgen(), ReadSample("opgen-valid.txt"));
    // A negative element number or arguments that are not JSON make the check answer false, while
    // the load below turns the same inputs into errors.
    EXPECT_EQ(CanLoadContents(Context(), Args(-1, "X")), R"({"canLoadContents":false})");
    EXPECT_EQ(CanLoadContents(Context(), "{"), R"({"canLoadContents":false})");
    // Arguments that are not an object, or empty content, give empty text without an error.
    EXPECT_EQ(LoadContents(Context(), "null"), "");
    EXPECT_EQ(LoadContents(Context(), Args(1, "")), "");
    std::string cause;
    // A negative pn, or a negative epn with a valid pn, is refused with 50016; the cause names the
    // operation.
    EXPECT_EQ(ErrorCodeOf([&] { LoadContents(Context(), Args(-1, "X")); }, &cause), 50016);
    EXPECT_EQ(cause, "LoadContents");
    EXPECT_EQ(ErrorCodeOf([&] { LoadContents(Context(), Args(1, "X", R"(,"epn":-1)")); }), 50016);
    // Truncated JSON is refused with 50006, and the cause starts with the parser's position.
    EXPECT_EQ(ErrorCodeOf([&] { LoadContents(Context(), "{\"pn\":"); }, &cause), 50006);
    EXPECT_EQ(cause.rfind("the arguments are not JSON (error at line 1", 0), 0u) << cause;
}

TEST_F(ContentOperations, FaultyContentListsItsErrorsBeforeTheTree)
{
    OpenDocument(Opgen(), ReadSample("opgen-valid.txt"));
    const JsonUtil::Value reply =
        JsonUtil::Parse(LoadContents(Context(), Args(0, ReadSample("opgen-faulty-structure.txt"))));
    ASSERT_TRUE(reply.contains("fileError")) << reply.dump();
    EXPECT_TRUE(reply["fileError"].is_array());
    EXPECT_FALSE(reply["fileError"].empty());
    // The error list must be the answer's first member, ahead of any tree, and nothing reaches the
    // document.
    EXPECT_EQ(reply.begin().key(), "fileError");
    EXPECT_FALSE(Context().Changed());
}

TEST_F(ContentOperations, WholeMessageIsShownOrInserted)
{
    // Element 0 is the whole message: the sample parses as it.
    const std::string text = ReadSample("opgen-valid.txt");
    ProxyDocument& document = OpenDocument(Opgen(), text);
    // Without insertInMessage the parsed tree is only answered as "message", and the document
    // stays unchanged.
    EXPECT_EQ(CanLoadContents(Context(), Args(0, text)), R"({"canLoadContents":true})");
    const JsonUtil::Value shown = JsonUtil::Parse(LoadContents(Context(), Args(0, text)));
    EXPECT_TRUE(shown["message"].is_array()) << shown.dump();
    EXPECT_FALSE(Context().Changed());

    const std::vector<int> before = TopLevelSets(document);
    ASSERT_FALSE(before.empty());
    const Json inserted =
        CallJson("loadContents", JsonUtil::Parse(Args(0, text, R"(,"insertInMessage":true)")));
    EXPECT_EQ(inserted["do"]["undo"], true) << inserted.dump();
    EXPECT_FALSE(inserted.contains("message")) << inserted.dump();
    EXPECT_TRUE(Context().Changed());
    const std::vector<int> after = TopLevelSets(document);
    // Inserting the sample into itself doubles the top-level sets, with the original first node
    // still at the front.
    EXPECT_EQ(after.size(), 2 * before.size());
    EXPECT_EQ(after.front(), before.front()); // the first node stays first
    // One undo takes the whole insertion out; redo puts it back.
    CallJson("undo");
    EXPECT_EQ(TopLevelSets(document), before);
    CallJson("redo");
    EXPECT_EQ(TopLevelSets(document), after);
}

TEST_F(ContentOperations, InsertionKeepsSetOrder)
{
    ProxyDocument& document = OpenDocument(Opgen(), ReadSample("opgen-valid.txt"));
    const std::vector<int> before = TopLevelSets(document);
    ASSERT_GE(before.size(), 3u);
    // A tree of the second top-level node's kind lands after the nodes numbered up to it.
    FE::MtfNodeList extra = MsgDefHelper::NewSetNode(before[1], false);
    // The released node is handed over to the document's tree, which now owns it.
    InsertParsedNodes(document, FE::SharedMtfNode(extra.release()));
    // The sample's top level is EXER, MSGID, REF, ...: the new MSGID lands between MSGID and REF.
    std::vector<int> expected = before;
    // The new set goes at index 2, right after the existing node of the same number and before the
    // next kind.
    expected.insert(expected.begin() + 2, before[1]);
    EXPECT_EQ(TopLevelSets(document), expected);
}

TEST_F(ContentOperations, DocumentWithoutTreeTakesTheParsedNodes)
{
    // An empty text gives a document with no tree, so the inserted node becomes the root and
    // nothing precedes it.
    ProxyDocument& document = SetDocument(Opgen(), "");
    ASSERT_EQ(document.Root(), nullptr);
    FE::MtfNodeList set = MsgDefHelper::NewSetNode(1, false);
    MtfNode* node = set.get();
    const InsertedNodes inserted = InsertParsedNodes(document, FE::SharedMtfNode(set.release()));
    EXPECT_EQ(document.Root(), node);
    EXPECT_EQ(inserted.previous, nullptr);
    EXPECT_EQ(inserted.nodes, std::vector<MtfNode*>{node});
}

} // namespace
} // namespace TealProxy::Testing
