// The undo history over HTTP with the real program: every edit is one step, whatever the browser
// reads between edits, so undo takes the edits back one by one, newest first, through texts the
// document really had, and redo brings them again.
#include "tests/e2e/EditSession.h"

namespace {

using namespace E2e;

// The tests open a document, make edits through EditSession's calls, keep each downloaded text,
// and walk undo and redo across them.
class UndoHistory : public EditSession
{
protected:
    // The path of field 1 of the first set with the key.
    static Json FirstFieldOf(const Json& tree, const std::string& key)
    {
        // This finds the first node whose setId matches, then takes that set's first child as
        // field 1.
        Json path = PathWhere(tree["message"], [&](const Json& n) { return n.value("setId", "") == key; });
        EXPECT_FALSE(path.empty()) << key;
        // The guard keeps NodeAt from being given an empty path after the failed expectation.
        if (!path.empty()) {
            path.push_back((*NodeAt(tree["message"], path))["children"][0]["id"]);
        }
        return path;
    }

    // Undoes the texts back to the first, then redoes them to the last, checking each.
    void WalkBackAndForth(const std::vector<std::string>& texts)
    {
        // `texts` must hold at least one text. With three texts, i runs 1 and then 0: two undos,
        // each expected to restore the text before the last one reached.
        for (std::size_t i = texts.size() - 1; i-- > 0;) {
            SCOPED_TRACE("undo to text " + std::to_string(i));
            const Json undone = CallJson("undo");
            EXPECT_FALSE(undone.value("nothingToUndo", false)) << undone.dump();
            EXPECT_EQ(Download(), texts[i]);
        }
        // One more undo, past the first text, must report that no undo is left.
        EXPECT_EQ(CallJson("undo")["do"]["undo"], false);
        for (std::size_t i = 1; i < texts.size(); ++i) {
            SCOPED_TRACE("redo to text " + std::to_string(i));
            // Redo is checked from the second text onward, ending back at the newest text.
            CallJson("redo");
            EXPECT_EQ(Download(), texts[i]);
        }
    }
};

TEST_F(UndoHistory, WhatTheBrowserReadsBetweenTwoEditsKeepsBothUndoSteps)
{
    // Each case names a read the browser may make between the two edits. The response to that read
    // must not merge the two edits or drop the first.
    const struct
    {
        const char* what;
        const char* func; // null: nothing between the edits
        Json arguments;
    } cases[] = {
        {"nothing", nullptr, {}},
        {"the whole tree", "getMessageTree", {{"recurse", true}}},
        {"the whole tree without arguments", "getMessageTree", Json::object()},
        {"the whole tree without its empty elements", "getMessageTree", {{"excludeEmptyElements", true}}},
        {"validation", "validateMessage", Json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case opens the file afresh, so it builds its own list of texts from the opened
        // document.
        const Json tree = Open("opgen-valid.txt");
        const Json field = FirstFieldOf(tree, "GEODATUM");
        std::vector<std::string> texts{Download()};
        // The first edit is a case-sensitive replace-all. The ASSERT_NE shows it changed the text.
        CallJson("replaceAll",
                 {{"replaceWhat", "NL26"}, {"replaceWith", "NL27"}, {"replace", true}, {"matchCase", true}});
        texts.push_back(Download());
        ASSERT_NE(texts[1], texts[0]);
        if (c.func != nullptr) {
            const Json read = CallJson(c.func, c.arguments);
            // A read's response is checked only if it carries "do", and then undo must still be
            // offered.
            if (read.is_object() && read.contains("do")) {
                EXPECT_EQ(read["do"]["undo"], true) << read.dump().substr(0, 300);
            }
        }
        // The second edit changes GEODATUM's field 1, so the history holds two steps before the
        // walk.
        const Json changed = CallJson("changeFieldValue", {{"path", field}, {"newValue", "WGX"}});
        EXPECT_EQ(changed["do"]["undo"], true) << changed.dump();
        texts.push_back(Download());
        ASSERT_NE(texts[2], texts[1]);
        WalkBackAndForth(texts);
    }
}

TEST_F(UndoHistory, ASetPastedIntoTheMessageIsOneUndoStep)
{
    // The paste is checked both with and without a whole-tree read after it.
    for (const bool treeRead : {false, true}) {
        SCOPED_TRACE(treeRead ? "the whole tree read after the paste" : "nothing read after the paste");
        const Json tree = Open("opgen-valid.txt");
        const Json set =
            PathWhere(tree["message"], [](const Json& n) { return n.value("setId", "") == "GEODATUM"; });
        ASSERT_FALSE(set.empty());
        // A missing "value" leaves `copied` empty.
        const std::string copied = CallJson("copyElement", {{"path", set}}).value("value", "");
        std::vector<std::string> texts{Download()};
        CallJson("replaceAll",
                 {{"replaceWhat", "NL26"}, {"replaceWith", "NL27"}, {"replace", true}, {"matchCase", true}});
        texts.push_back(Download());

        // The copied set is loaded at the original set's "pn" into the open message, not as a new
        // document.
        const Json pasted = CallJson(
            "loadContents",
            {{"pn", (*NodeAt(tree["message"], set))["pn"]}, {"content", copied}, {"insertInMessage", true}});
        EXPECT_FALSE(pasted.contains("fileError")) << pasted.dump();
        EXPECT_TRUE(pasted.contains("do") && pasted["do"]["undo"] == true) << pasted.dump();
        texts.push_back(Download());
        ASSERT_NE(texts[2], texts[1]);
        // A tree read after the paste must leave the paste as one step, still undoable back to the
        // second text.
        if (treeRead) {
            CallJson("getMessageTree", {{"recurse", true}});
        }
        WalkBackAndForth(texts);
    }
}

TEST_F(UndoHistory, ATreeReadThatReplacesAnElementEndsTheHistoryBeforeAnUndoCanReachIt)
{
    // This takes component 1 of the first expanded POSIT composite, and its path for the edit.
    const auto [path, component] = FirstComponentOfExpanded(Open("opgen-valid.txt"), "POSIT", 1);
    ASSERT_FALSE(component.is_null());
    // The day of the time is a component of the composite: its undo record points into it.
    const Json changed = CallJson("changeFieldValue", {{"path", path}, {"newValue", "18"}});
    ASSERT_EQ(changed["do"]["undo"], true) << changed.dump();
    const std::string text = Download();
    // The new day must be in the text before the tree read drops the history.
    ASSERT_NE(text.find("/181200ZMAR2026"), std::string::npos) << text;

    // Collapsing the composite for the view replaces the nodes the records hold.
    const Json read = CallJson("getMessageTree", {{"recurse", true}, {"collapseAllFields", true}});
    ASSERT_TRUE(read.contains("do")) << read.dump().substr(0, 300);
    // Collapsing replaces the nodes the undo record points into, so the read reports no undo. The
    // undo that follows must leave the text unchanged.
    EXPECT_EQ(read["do"]["undo"], false);
    EXPECT_EQ(CallJson("undo")["do"]["undo"], false);
    EXPECT_EQ(Download(), text);
}

TEST_F(UndoHistory, AWholeTextThatIsNoMessageIsUndoneAfterTheTreeWasRead)
{
    // The cases cover whole texts that cannot be parsed: set through setMTFMessage, set through
    // the SOURCE path, and empty.
    const struct
    {
        const char* how;
        const char* text;
    } cases[] = {
        {"setMTFMessage", "this is not a message\n"},
        {"SOURCE", "this is not a message\n"},
        {"setMTFMessage", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " \"" + c.text + "\"");
        const Json tree = Open("opgen-valid.txt");
        std::vector<std::string> texts{Download()};
        CallJson("changeFieldValue", {{"path", FirstFieldOf(tree, "GEODATUM")}, {"newValue", "WGX"}});
        texts.push_back(Download());
        // The SOURCE path replaces the whole text through a field change rather than through
        // setMTFMessage.
        if (std::string(c.how) == "SOURCE") {
            CallJson("changeFieldValue", {{"path", {"SOURCE"}}, {"newValue", c.text}});
        } else {
            CallJson("setMTFMessage", {{"message", c.text}});
        }
        const Json read = CallJson("getMessageTree", {{"recurse", true}});
        // The read fails to parse, yet it must keep the history, with undo still offered.
        EXPECT_TRUE(read.value("unableToParseMessage", false)) << read.dump().substr(0, 300);
        ASSERT_TRUE(read.contains("do")) << read.dump().substr(0, 300);
        EXPECT_EQ(read["do"]["undo"], true);
        // The first undo takes back the replacement of the whole text and must restore the edited
        // text. The second undo then takes back the field edit.
        CallJson("undo");
        EXPECT_EQ(Download(), texts[1]);
        CallJson("undo");
        EXPECT_EQ(Download(), texts[0]);
    }
}

} // namespace
