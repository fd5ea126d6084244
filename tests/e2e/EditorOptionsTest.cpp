// Editor options over HTTP with the real program: the defaults of an empty configuration, what the
// browser may change, and what outlives a session and a restart of the program.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/EngineSession.h"

#include <functional>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using namespace E2e;

// Each test starts the program with a configuration of its own; the settings it stores land in the
// installation's "shared" folder, which ReplacementsDuring watches below.
class EditorOptions : public EngineProgram
{
protected:
    void SetUp() override
    {
        // Written before Start so that the started program reads it; nothing else is set, so the
        // first test sees the program's defaults.
        installation_.SetConfig(ConfigKeys::TEALData, (installation_.Folder() / "data").string());
        Start();
    }
};

TEST_F(EditorOptions, AnEmptyConfigurationAnswersTheDefaults)
{
    // getOptions takes an empty object as its arguments and answers every group at once.
    const Json options = CallJson("getOptions", Json::object());
    const Json expected = {
        {"general",
         {{"HelpFollow", false},
          {"BestTemplate", true},
          {"SimplifiedLayout", false},
          {"FieldNewAlt", 0},
          {"VerifyChars", true}}},
        {"view",
         {{"SetNames", false}, {"ConvertCaptions", true}, {"CompressFieldNames", false}, {"ShowItems", 1}}},
        {"validate",
         {{"AutoValidate", true},
          {"AutoValidateField", false},
          {"MultipleErrors", true},
          {"Mandatory", true}}},
    };
    // Each group is compared whole, so a member added to or missing from general, view or validate
    // fails here.
    for (const auto& [group, members] : expected.items()) {
        EXPECT_EQ(options[group], members) << group;
    }
    // Only nine members of "others" are checked by value; the count below catches one added or
    // lost.
    const Json& others = options["others"];
    const Json expectedOthers = {
        {"RadioButtonsCount", 6}, {"DefaultFieldWidthLimitMax", 30}, {"DefaultFieldWidthLimitMin", 10},
        {"OpenInReadMode", true}, {"ToolbarVisible", true},          {"LoadAndSaveDisabled", false},
        {"TOCWidth", -1},         {"UseCentralFileStore", true},     {"MdeLatestExportSystem", ""}};
    for (const auto& [name, value] : expectedOthers.items()) {
        EXPECT_EQ(others[name], value) << name;
    }
    EXPECT_EQ(others.size(), 19u);
    // A fresh configuration holds no saved state, session values, recent files or default values.
    EXPECT_FALSE(options["cmdline"].contains("@restart"));
    EXPECT_EQ(options["defaultValues"], Json::object());
    EXPECT_FALSE(options.contains("session"));
    EXPECT_FALSE(options.contains("RecentFileList"));
}

TEST_F(EditorOptions, WhatTheBrowserSetsOutlivesTheSessionAndARestart)
{
    // Changes in every group. Some come back at their defaults after the restart
    // (RadioButtonsCount, OpenInReadMode), and the session layout, given as JSON text, comes back
    // parsed as an object.
    const Json changes = {
        {"general", {{"VerifyChars", false}, {"FieldNewAlt", 2}}},
        {"view", {{"SetNames", true}}},
        {"others",
         {{"RadioButtonsCount", 9},
          {"OpenInReadMode", false},
          {"TOCWidth", 250},
          {"MdeLatestImportSystem", "Ärzte system"}}},
        {"session", {{"layout", R"({"left":3})"}, {"note", "plain words"}}},
        {"parameters", {{"UnitName", "2ND BN"}, {"Count", 5}}},
        {"RecentFileList", {{"File1", "a.tlx"}, {"Path1", "/x"}, {"File3", "c.tlx"}, {"Path3", "/z"}}},
        {"defaultValues", {{"UnitName", "1ST BN"}, {"Deep/Key", "no"}, {"Number", 7}}},
    };
    // setOptions answers "{}" when it takes the changes; saveState answers an empty body.
    EXPECT_EQ(Call("setOptions", changes).body, "{}");
    EXPECT_EQ(Call("saveState", Json{{"open", "a.tlx"}}).body, "");

    Json options = CallJson("getOptions", Json::object());
    EXPECT_EQ(options["session"], (Json{{"layout", {{"left", 3}}}}));
    // The saved state comes back as compact JSON text under cmdline "@restart" within the same
    // run.
    EXPECT_EQ(options["cmdline"]["@restart"], R"({"open":"a.tlx"})");

    // Ends the program through its standard input and waits for it, so that the new run sees only
    // what was stored.
    program_->Send("exit");
    ASSERT_TRUE(program_->WaitForExit(std::chrono::seconds(10)));
    Start();
    options = CallJson("getOptions", Json::object());
    EXPECT_EQ(options["general"]["VerifyChars"], false);
    EXPECT_EQ(options["general"]["FieldNewAlt"], 2);
    EXPECT_EQ(options["view"]["SetNames"], true);
    // These two set values did not outlive the restart, while TOCWidth and MdeLatestImportSystem
    // did.
    EXPECT_EQ(options["others"]["RadioButtonsCount"], 6);
    EXPECT_EQ(options["others"]["OpenInReadMode"], true);
    EXPECT_EQ(options["others"]["TOCWidth"], 250);
    EXPECT_EQ(options["others"]["MdeLatestImportSystem"], "Ärzte system");
    // Pairs stop at the first gap; the values of a session end with its engine.
    EXPECT_EQ(options["RecentFileList"], (Json{{"listSize", 4}, {"File1", "a.tlx"}, {"Path1", "/x"}}));
    // Of the three default values, only UnitName remains; "Deep/Key" and the number are gone.
    EXPECT_EQ(options["defaultValues"], (Json{{"UnitName", "1ST BN"}}));
    EXPECT_FALSE(options.contains("session"));
    EXPECT_FALSE(options["cmdline"].contains("@restart"));
}

// Five pairs are set, and the list answers listSize 4 with only pairs 1 to 3.
TEST_F(EditorOptions, TheRecentFileListAnswersOneSlotLessThanItsSize)
{
    Json list = Json::object();
    for (int n = 1; n <= 5; ++n) {
        list["File" + std::to_string(n)] = "f" + std::to_string(n);
        list["Path" + std::to_string(n)] = "/p" + std::to_string(n);
    }
    EXPECT_EQ(Call("setOptions", Json{{"RecentFileList", list}}).body, "{}");
    const Json answered = CallJson("getOptions", Json::object())["RecentFileList"];
    EXPECT_EQ(answered, (Json{{"listSize", 4},
                              {"File1", "f1"},
                              {"Path1", "/p1"},
                              {"File2", "f2"},
                              {"Path2", "/p2"},
                              {"File3", "f3"},
                              {"Path3", "/p3"}}));
}

// The number of times a file of that name was put in place in the folder (a store replaces its file
// by renaming a new one over it) while the action ran.
int ReplacementsDuring(const std::filesystem::path& folder, const std::string& name,
                       const std::function<void()>& action)
{
    // Non-blocking, so that the read loop ends when the queued events run out instead of waiting
    // for more.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    // IN_MOVED_TO catches a file renamed over the name, and IN_CLOSE_WRITE catches one written in
    // place; either counts as one placement.
    EXPECT_GE(::inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    action();
    int count = 0;
    // Aligned for inotify_event, because the buffer is read as a sequence of those headers.
    alignas(inotify_event) char buffer[64 * 1024];
    // The events are read only after the action has ended; read gives -1 once the queue is empty.
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Events with no name (len 0) concern the folder itself and are skipped.
            if (event->len > 0 && name == event->name) {
                ++count;
            }
            // Each record is a fixed header followed by len bytes of name (padded), so the next
            // one starts after both.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    return count;
}

TEST_F(EditorOptions, ARecentFileListIsStoredInOneWriteAsFarAsItIsAnswered)
{
    Json list = Json::object();
    // Twenty pairs, far more than the list keeps.
    for (int n = 1; n <= 20; ++n) {
        list["File" + std::to_string(n)] = "f" + std::to_string(n);
        list["Path" + std::to_string(n)] = "/p" + std::to_string(n);
    }
    const int writes = ReplacementsDuring(installation_.Folder() / "shared", "Shared.WebGui.xml", [&] {
        EXPECT_EQ(Call("setOptions", Json{{"RecentFileList", list}}).body, "{}");
    });
    // Exactly one placement: the whole list is stored in one write, not pair by pair.
    EXPECT_EQ(writes, 1);
    const std::string stored = ReadFile(installation_.Folder() / "shared" / "Shared.WebGui.xml");
    // The stored list stops at File3, just where getOptions stops answering.
    EXPECT_NE(stored.find("\"File3\""), std::string::npos) << stored;
    EXPECT_EQ(stored.find("\"File4\""), std::string::npos) << stored;
    EXPECT_EQ(CallJson("getOptions", Json::object())["RecentFileList"]["File3"], "f3");
}

TEST_F(EditorOptions, ArgumentsThatAreNoObjectChangeNothing)
{
    // Text that is not JSON is refused with 472, while a JSON array is accepted as "{}" and
    // changes nothing.
    EXPECT_EQ(CallText("setOptions", "{not json").status, 472); // not JSON: refused
    EXPECT_EQ(CallText("setOptions", "[1,2]").body, "{}");
    const Json before = CallJson("getOptions", Json::object());
    // A text where a boolean belongs is refused naming it, and nothing changes.
    const Answer refused = CallText("setOptions", R"({"general":5,"others":{"ToolbarVisible":"false"}})");
    EXPECT_EQ(refused.status, 472);
    EXPECT_EQ(Json::parse(refused.body)["cause"], "ToolbarVisible") << refused.body;
    // Comparing the whole options shows that nothing was applied before the refusal.
    EXPECT_EQ(CallJson("getOptions", Json::object()), before);
    EXPECT_EQ(before["general"]["VerifyChars"], true);
}

TEST_F(EditorOptions, AWronglyTypedOptionAfterValidOnesChangesNothing)
{
    const Json before = CallJson("getOptions", Json::object());
    // Valid values in an earlier group, in the bad one's own group, for the session and the recent
    // files; then a number where a boolean belongs.
    const Json arguments = {{"general", {{"VerifyChars", false}, {"FieldNewAlt", 2}}},
                            {"view", {{"ShowItems", 3}, {"SetNames", true}}},
                            {"validate", {{"AutoValidate", false}, {"Mandatory", 0}}},
                            {"session", {{"flag", "true"}}},
                            {"RecentFileList", {{"File1", "a.tlx"}, {"Path1", "docs"}}}};
    // Every valid value comes before the bad Mandatory, yet none of them is applied.
    const Answer refused = Call("setOptions", arguments);
    EXPECT_EQ(refused.status, 472) << refused.body;
    // Error code 50006 marks a mistyped option, and the cause names the option.
    EXPECT_EQ(Json::parse(refused.body)["errorCode"], 50006) << refused.body;
    EXPECT_EQ(Json::parse(refused.body)["cause"], "Mandatory") << refused.body;
    EXPECT_EQ(CallJson("getOptions", Json::object()), before);
    EXPECT_EQ(before["general"]["VerifyChars"], true);
}

} // namespace
