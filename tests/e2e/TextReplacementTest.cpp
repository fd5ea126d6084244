// Operations on the tree right after the whole message text was replaced (setMTFMessage): each
// parses the new text first, so the edit lands in the new message, every other value stays, the
// saved file opens as the same message, and undo gives back the text as it was before.
#include "tests/e2e/EditSession.h"

#include <filesystem>

namespace {

using namespace E2e;
namespace fs = std::filesystem;

std::string Replaced(std::string text, const std::string& what, const std::string& with)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

class TextReplacement : public EditSession
{
protected:
    // A message text as the program downloads it once opened (it becomes the document).
    std::string TextOf(const std::string& text)
    {
        CallJson("loadMessage", {{"message", text}, {"bestMatch", true}});
        return Download();
    }
    // Undoes (or redoes) every step there is.
    void UndoAll(const char* operation)
    {
        for (int step = 0; step < 10; ++step) {
            const Json answer = CallJson(operation);
            if (!answer.is_object() || !answer.value("do", Json::object()).value(operation, false)) {
                return;
            }
        }
    }
};

TEST_F(TextReplacement, TreeOperationsParseTheNewTextFirst)
{
    const std::string original = SampleText("opgen-valid.txt");
    // The new text differs from the open message in a value, so a tree left from before shows.
    const std::string replacement = Replaced(original, "NORTHERN LANTERN", "SOUTHERN LANTERN");
    const std::string remark = "RMKS/ADDED BY THE TEST.//\n";
    const Json exer = {
        {"t", "SET"},
        {"pn", 1},
        {"children", {{{"t", "FLD"}, {"pn", 1}, {"an", 1}, {"v", "WESTERN LANTERN"}, {"id", ""}}}}};
    const struct
    {
        const char* operation;
        Json arguments;
        std::string expected; // the message text the edit must give
    } cases[] = {
        {"setFieldValue",
         {{"setPn", 5}, {"fieldPn", 1}, {"value", "EUR"}},
         Replaced(replacement, "GEODATUM/WGE", "GEODATUM/EUR")},
        {"replaceAll",
         {{"replaceWhat", "KESTREL"}, {"replaceWith", "FALCON"}, {"replace", true}},
         Replaced(replacement, "KESTREL", "FALCON")},
        {"loadContents", {{"pn", 0}, {"content", remark}, {"insertInMessage", true}}, replacement + remark},
        {"insertElement",
         {{"path", Json::array()}, {"insertionPoint", "asSuccessor"}, {"message", {exer}}},
         "EXER/WESTERN LANTERN//\n" + replacement},
        {"insertElements",
         {{"path", Json::array()}, {"insertionPoint", "asSuccessor"}, {"message", {exer}}},
         "EXER/WESTERN LANTERN//\n" + replacement},
    };
    // Downloads compare the states on the way (a whole tree read starts a new undo history).
    const std::string before = TextOf(original);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        const std::string expected = TextOf(c.expected);
        const std::vector<std::string> expectedValues = TreeValues();
        ASSERT_EQ(TextOf(original), before);
        CallJson("setMTFMessage", {{"message", replacement}});
        const Answer edit = Call(c.operation, c.arguments);
        ASSERT_EQ(edit.status, 200) << edit.body;
        EXPECT_EQ(Download(), expected);

        // Undo goes back through the edit and the replacement to the message opened; redo returns.
        UndoAll("undo");
        EXPECT_EQ(Download(), before);
        UndoAll("redo");
        EXPECT_EQ(Download(), expected);

        const std::string file = std::string(c.operation) + ".txt";
        ASSERT_EQ(Call("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", file}}).body,
                  "{}");
        CallJson("loadMessageFromFile", {{"path", installation_.Files().string()},
                                         {"file", file},
                                         {"bestMatch", true},
                                         {"importFile", false}});
        EXPECT_EQ(TreeValues(), expectedValues);
    }
    // The replaced text itself, with no edit, is what a search sees.
    const std::string replaced = TextOf(replacement);
    TextOf(original);
    CallJson("setMTFMessage", {{"message", replacement}});
    EXPECT_EQ(CallJson("replaceAll", {{"replaceWhat", "SOUTHERN"}, {"replace", false}}).value("count", -1),
              1);
    EXPECT_EQ(Download(), replaced);
}

// Replacements in a row are undo steps of their own, back to the message as it was opened.
TEST_F(TextReplacement, EachReplacementIsAnUndoStepOfItsOwn)
{
    const std::string original = TextOf(SampleText("opgen-valid.txt"));
    const std::string first = Replaced(original, "NORTHERN LANTERN", "SOUTHERN LANTERN");
    const std::string second = Replaced(first, "SOUTHERN LANTERN", "EASTERN LANTERN");
    CallJson("setMTFMessage", {{"message", first}});
    CallJson("changeFieldValue", {{"path", {"SOURCE"}}, {"newValue", second}});
    ASSERT_EQ(Download(), second);

    const std::string states[] = {first, original};
    for (const std::string& state : states) {
        CallJson("undo");
        EXPECT_EQ(Download(), state);
    }
    UndoAll("redo");
    EXPECT_EQ(Download(), second);
}

// An edit of the tree, a download of the document and then replacements of its text: undo goes
// back through every one of them to the message as it was opened.
TEST_F(TextReplacement, UndoGoesBackThroughTheEditsBeforeADownload)
{
    const std::string original = TextOf(SampleText("opgen-valid.txt"));
    CallJson("replaceAll", {{"replaceWhat", "KESTREL"}, {"replaceWith", "FALCON"}, {"replace", true}});
    const std::string edited = Download();
    ASSERT_EQ(edited, Replaced(original, "KESTREL", "FALCON"));
    const std::string first = Replaced(edited, "NORTHERN LANTERN", "SOUTHERN LANTERN");
    const std::string second = Replaced(first, "SOUTHERN LANTERN", "EASTERN LANTERN");
    CallJson("setMTFMessage", {{"message", first}});
    CallJson("setMTFMessage", {{"message", second}});
    // The browser asks whether the text can be downloaded and shows it: both read the new text into
    // a tree.
    EXPECT_EQ(CallJson("canDownloadMessage"), Json({{"canDownloadMessage", true}}));
    EXPECT_EQ(CallJson("getMessageAsText", {{"format", "text"}}).value("message", ""), second);
    ASSERT_EQ(Download(), second);

    const std::string states[] = {first, edited, original};
    for (const std::string& state : states) {
        const Json undone = CallJson("undo");
        EXPECT_EQ(Download(), state) << undone.dump();
    }
    UndoAll("redo");
    EXPECT_EQ(Download(), second);
}

// A replacement that gives no tree: an edit is refused naming itself and the text stays.
TEST_F(TextReplacement, EditsOfATextThatDoesNotParseAreRefused)
{
    Open("opgen-valid.txt");
    CallJson("setMTFMessage", {{"message", "NOT A MESSAGE"}});
    const Answer refused = Call("setFieldValue", {{"setPn", 5}, {"fieldPn", 1}, {"value", "EUR"}});
    ASSERT_EQ(refused.status, 472) << refused.body;
    const Json error = Json::parse(refused.body);
    EXPECT_EQ(error["errorCode"], 50010);
    EXPECT_EQ(error["cause"], "setFieldValue");
    EXPECT_EQ(Download(), "NOT A MESSAGE");
}

} // namespace
