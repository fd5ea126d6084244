/*
 * Exercises the configuration plug-in through its exported function tables, as a host would call
 * it. Handles, folders, the captured log lines and the read and write helpers come from
 * PluginFixture. Values written through one handle are usually checked through a fresh handle,
 * often in a forked child process, so the results must come from the files and their cross-process
 * locking rather than from one handle's memory. Children drains an iterator into plain records,
 * and Fork with Wait runs a check in a child and returns its answer as an exit code. The last
 * tests cover option parsing and Init failures.
 */
#include "base/config/PluginOptions.h"
#include "configplugin/tests/PluginTestSupport.h"
#include "tests/support/FileText.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace TealConfigTest;

namespace {

using TestSupport::ReadFile;

// The temporary stream flushes and closes at the end of the statement, so the plug-in sees the
// whole planted file on its next call.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// A plain copy of one key returned by an iterator, kept after FreeKey has released the key's
// strings. A null textValue is stored as "".
struct Child
{
    std::string path;
    int32_t type;
    int32_t i;
    std::string s;
    bool hasChildren;
};

// Calls Next until it stops returning FCFG_OK and expects that stop to be FCFG_END, not an error.
// Fields are copied before FreeKey. Keys handed out by an iterator must not own their path, and
// FreeKey must null both string pointers.
std::vector<Child> Children(void* iterator)
{
    std::vector<Child> children;
    FcfgKey key{};
    int rc;
    while ((rc = PluginTable().Next(iterator, &key)) == FCFG_OK) {
        uint8_t flag = 0;
        // HasChildren reports on the iterator's current child, so it has to follow the Next that
        // produced key.
        PluginTable().HasChildren(iterator, &flag);
        children.push_back(
            {key.path, key.valueType, key.intValue, key.textValue ? key.textValue : "", flag != 0});
        EXPECT_EQ(key.ownsPath, 0);
        EXPECT_EQ(PluginTable().FreeKey(nullptr, &key), FCFG_OK);
        EXPECT_EQ(key.path, nullptr);
        EXPECT_EQ(key.textValue, nullptr);
    }
    EXPECT_EQ(rc, FCFG_END);
    return children;
}

// Runs body in a child process; the child's exit code tells whether body answered true.
pid_t Fork(const std::function<bool()>& body)
{
    // The child is a copy of the whole test process. _exit skips atexit handlers and the test
    // framework's teardown in the child, so only the exit code carries the answer back.
    pid_t pid = fork();
    if (pid == 0) {
        _exit(body() ? 0 : 1);
    }
    return pid;
}

int Wait(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal, such as a crash, gives -1. So EXPECT_EQ(Wait(pid), 0) fails both
    // on a false answer and on a crash.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// An empty subclass that gives these tests the ConfigPlugin name while using PluginFixture's
// setup.
class ConfigPlugin : public PluginFixture
{
};

TEST_F(ConfigPlugin, ValuesSurviveIntoAFreshProcessAndScopesKeepToTheirFolders)
{
    ASSERT_EQ(WriteInt(handle_, "Editor/AutoRecoverInterval", 20), FCFG_OK);
    ASSERT_EQ(WriteText(handle_, "Shared/TEALHome", "/opt/teal"), FCFG_OK);
    ASSERT_EQ(WriteInt(handle_, "Editor/Options/AutoValidate", 0, FCFG_SCOPE_PERSONAL), FCFG_OK);
    FcfgKey node = Key("WebGui/RecentFileList");
    // A value of type node writes a key with no value. It must read back as FCFG_OK with type
    // node, not as missing.
    FcfgValue nodeValue{FCFG_TYPE_NODE, {}};
    ASSERT_EQ(PluginTable().Write(handle_, &node, &nodeValue), FCFG_OK);
    // Changing the type of a value replaces it.
    ASSERT_EQ(WriteText(handle_, "Editor/AutoRecoverInterval", "often"), FCFG_OK);
    ASSERT_EQ(WriteInt(handle_, "Editor/AutoRecoverInterval", 25), FCFG_OK);

    // The child opens its own handle, so every value must come from the files. notShared must be
    // FCFG_NOT_FOUND because the AutoValidate write went to the personal scope only.
    pid_t reader = Fork([this] {
        void* fresh = NewHandle();
        auto interval = Read(fresh, "Editor/AutoRecoverInterval");
        auto home = Read(fresh, "Shared/TEALHome");
        auto recent = Read(fresh, "WebGui/RecentFileList");
        auto personal = Read(fresh, "Editor/Options/AutoValidate", FCFG_SCOPE_PERSONAL);
        auto notShared = Read(fresh, "Editor/Options/AutoValidate");
        return interval.type == FCFG_TYPE_INT && interval.i == 25 && home.s == "/opt/teal" &&
               recent.rc == FCFG_OK && recent.type == FCFG_TYPE_NODE && personal.type == FCFG_TYPE_INT &&
               personal.i == 0 && notShared.rc == FCFG_NOT_FOUND;
    });
    EXPECT_EQ(Wait(reader), 0);

    // The personal write creates Personal.Editor.xml, and the shared Editor file never mentions
    // the key.
    EXPECT_TRUE(std::filesystem::exists(Personal() + "/Personal.Editor.xml"));
    EXPECT_EQ(ReadFile(Shared() + "/Shared.Editor.xml").find("AutoValidate"), std::string::npos);
    EXPECT_EQ(Read(handle_, "Editor/Missing").rc, FCFG_NOT_FOUND);
    // "Nothing" names a root key that has no file at all.
    EXPECT_EQ(Read(handle_, "Nothing").rc, FCFG_NOT_FOUND);
}

TEST_F(ConfigPlugin, TwoProcessesWritingOneFileKeepEachOthersKeys)
{
    // Each child writes 40 keys into the same Shared.Editor.xml at the same time. If a write
    // started from a stale copy of the file, it would drop the other child's keys and the reads
    // below would fail.
    constexpr int kKeys = 40;
    auto writer = [this](const std::string& prefix) {
        return [this, prefix] {
            void* own = NewHandle();
            bool ok = own != nullptr;
            for (int i = 0; i < kKeys && ok; ++i) {
                ok = WriteInt(own, "Editor/" + prefix + "/K" + std::to_string(i), i) == FCFG_OK;
            }
            return ok;
        };
    };
    pid_t first = Fork(writer("First"));
    pid_t second = Fork(writer("Second"));
    ASSERT_EQ(Wait(first), 0);
    ASSERT_EQ(Wait(second), 0);

    void* fresh = NewHandle();
    // All 80 keys must be present, each holding its own index.
    for (const char* prefix : {"First", "Second"}) {
        for (int i = 0; i < kKeys; ++i) {
            auto value = Read(fresh, std::string("Editor/") + prefix + "/K" + std::to_string(i));
            EXPECT_EQ(value.rc, FCFG_OK) << prefix << i;
            EXPECT_EQ(value.i, i);
        }
    }
}

TEST_F(ConfigPlugin, AHandleSeesWhatAnotherProcessWroteAfterItsFirstRead)
{
    ASSERT_EQ(WriteInt(handle_, "Engine/Counter", 1), FCFG_OK);
    // This read lets handle_ learn that the key is absent before the child adds it.
    ASSERT_EQ(Read(handle_, "Engine/Later").rc, FCFG_NOT_FOUND);
    pid_t writer = Fork([this] { return WriteInt(NewHandle(), "Engine/Later", 7) == FCFG_OK; });
    ASSERT_EQ(Wait(writer), 0);
    // handle_ must notice that the file changed instead of answering from what it read earlier.
    auto later = Read(handle_, "Engine/Later");
    EXPECT_EQ(later.rc, FCFG_OK);
    EXPECT_EQ(later.i, 7);
    // Our own next write starts from the file, so it keeps the other process's key.
    ASSERT_EQ(WriteInt(handle_, "Engine/Counter", 2), FCFG_OK);
    EXPECT_EQ(Read(NewHandle(), "Engine/Later").i, 7);
}

TEST_F(ConfigPlugin, AHandleSeesAValueAnotherProcessReplacedAfterItsRead)
{
    ASSERT_EQ(WriteInt(handle_, "Server/BrowsersAdminister", 1), FCFG_OK);
    // This read loads the file into handle_ before the child replaces the value 1 with 0.
    ASSERT_EQ(Read(handle_, "Server/BrowsersAdminister").i, 1);
    // The new file is as long as the old one: only its identity tells them apart.
    pid_t writer = Fork([this] { return WriteInt(NewHandle(), "Server/BrowsersAdminister", 0) == FCFG_OK; });
    ASSERT_EQ(Wait(writer), 0);
    EXPECT_EQ(Read(handle_, "Server/BrowsersAdminister").i, 0);
}

TEST_F(ConfigPlugin, SubtreeFileServesDataPickersWithSiblingValuesInFileOrder)
{
    std::filesystem::create_directories(Shared());
    // The file mixes element text (MAP) with value attributes and holds two DataPicker and two
    // Field siblings. Iteration must show each sibling in file order, while path lookups take the
    // first.
    WriteFile(Shared() + "/Shared.Editor.DataPickers.xml", R"(<?xml version="1.0"?>
<config><key name="DataPickers">
  <key name="DataPicker">
    <key name="Picker" type="string">MAP</key>
    <key name="Fields">
      <key name="Field" type="string" value="*.*.*.*.5.1"/>
      <key name="Field" type="string" value="A.B.C.D.6.2"/>
    </key>
  </key>
  <key name="DataPicker"><key name="Picker" type="string" value="CLOCK"/><key name="Format" type="int" value="3"/></key>
</key></config>)");
    // This write creates Shared.Editor.xml beside the subtree file, so the Editor iterator below
    // has keys from both files.
    ASSERT_EQ(WriteInt(handle_, "Editor/AutoRecoverInterval", 15), FCFG_OK);

    FcfgKey key = Key("Editor/DataPickers");
    void* pickers = nullptr;
    ASSERT_EQ(PluginTable().CreateIterator(handle_, &key, &pickers), FCFG_OK);
    // Step into the first DataPicker, then its Fields.
    FcfgKey current{};
    ASSERT_EQ(PluginTable().Next(pickers, &current), FCFG_OK);
    EXPECT_STREQ(current.path, "Editor/DataPickers/DataPicker");
    PluginTable().FreeKey(nullptr, &current);
    void* first = nullptr;
    // GetChildIterator walks the children of the iterator's current key. After the second Next it
    // reaches the CLOCK picker, which no path can name, since a path always resolves to the first
    // DataPicker.
    ASSERT_EQ(PluginTable().GetChildIterator(pickers, &first), FCFG_OK);
    auto firstChildren = Children(first);
    ASSERT_EQ(firstChildren.size(), 2u);
    EXPECT_EQ(firstChildren[0].s, "MAP");
    EXPECT_TRUE(firstChildren[1].hasChildren);
    PluginTable().FreeIterator(first);

    ASSERT_EQ(PluginTable().Next(pickers, &current), FCFG_OK);
    PluginTable().FreeKey(nullptr, &current);
    void* second = nullptr;
    ASSERT_EQ(PluginTable().GetChildIterator(pickers, &second), FCFG_OK);
    auto secondChildren = Children(second);
    ASSERT_EQ(secondChildren.size(), 2u);
    EXPECT_EQ(secondChildren[0].s, "CLOCK");
    EXPECT_EQ(secondChildren[1].type, FCFG_TYPE_INT);
    EXPECT_EQ(secondChildren[1].i, 3);
    PluginTable().FreeIterator(second);
    EXPECT_EQ(PluginTable().Next(pickers, &current), FCFG_END);
    PluginTable().FreeIterator(pickers);

    // Fields of the first picker: both siblings, each with its own value.
    FcfgKey fieldsKey = Key("Editor/DataPickers/DataPicker/Fields");
    void* fields = nullptr;
    // "DataPicker" in this path resolves to the first sibling, so these are the MAP picker's
    // fields.
    ASSERT_EQ(PluginTable().CreateIterator(handle_, &fieldsKey, &fields), FCFG_OK);
    auto fieldList = Children(fields);
    PluginTable().FreeIterator(fields);
    ASSERT_EQ(fieldList.size(), 2u);
    EXPECT_EQ(fieldList[0].path, "Editor/DataPickers/DataPicker/Fields/Field");
    EXPECT_EQ(fieldList[0].s, "*.*.*.*.5.1");
    EXPECT_EQ(fieldList[1].s, "A.B.C.D.6.2");

    // The root key shows the subtree beside the keys of its own file.
    FcfgKey editor = Key("Editor");
    void* roots = nullptr;
    ASSERT_EQ(PluginTable().CreateIterator(handle_, &editor, &roots), FCFG_OK);
    auto editorChildren = Children(roots);
    PluginTable().FreeIterator(roots);
    // The subtree shows up as one child, after the root file's own key.
    ASSERT_EQ(editorChildren.size(), 2u);
    EXPECT_EQ(editorChildren[0].path, "Editor/AutoRecoverInterval");
    EXPECT_EQ(editorChildren[1].path, "Editor/DataPickers");

    // Writes below the subtree go to its file.
    ASSERT_EQ(WriteText(handle_, "Editor/DataPickers/DataPicker/Format", "YYMMDD"), FCFG_OK);
    EXPECT_NE(ReadFile(Shared() + "/Shared.Editor.DataPickers.xml").find("YYMMDD"), std::string::npos);
    // The first picker gains Format in the subtree file, and the root file still holds nothing
    // from the subtree.
    EXPECT_EQ(ReadFile(Shared() + "/Shared.Editor.xml").find("DataPicker"), std::string::npos);
}

TEST_F(ConfigPlugin, DeleteRemovesTheFirstMatchWithItsSubtree)
{
    ASSERT_EQ(WriteInt(handle_, "WebGui/RecentFileList/listSize", 4), FCFG_OK);
    ASSERT_EQ(WriteText(handle_, "WebGui/RecentFileList/File1", "a.txt"), FCFG_OK);
    ASSERT_EQ(WriteInt(handle_, "WebGui/TOCWidth", -1), FCFG_OK);
    FcfgKey list = Key("WebGui/RecentFileList");
    // Deleting List removes its children with it, while its sibling TOCWidth keeps its value.
    ASSERT_EQ(PluginTable().Delete(handle_, &list), FCFG_OK);
    EXPECT_EQ(Read(handle_, "WebGui/RecentFileList/File1").rc, FCFG_NOT_FOUND);
    EXPECT_EQ(Read(handle_, "WebGui/TOCWidth").i, -1);
    EXPECT_EQ(PluginTable().Delete(handle_, &list), FCFG_NOT_FOUND);
    // A non-null starting value checks that a failed CreateIterator sets its output to null.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(PluginTable().CreateIterator(handle_, &list, &none), FCFG_NOT_FOUND);
    EXPECT_EQ(none, nullptr);

    FcfgKey root = Key("WebGui");
    // Deleting a root key removes its file entirely rather than leaving an empty <config>.
    ASSERT_EQ(PluginTable().Delete(handle_, &root), FCFG_OK);
    EXPECT_FALSE(std::filesystem::exists(Shared() + "/Shared.WebGui.xml"));
    EXPECT_EQ(Read(NewHandle(), "WebGui/TOCWidth").rc, FCFG_NOT_FOUND);
}

TEST_F(ConfigPlugin, ArbitraryKeyNamesAndTextsRoundTrip)
{
    // The name and the text hold '<', '&', quotes, a tab, a line end and a two-byte UTF-8
    // character. They must come back unchanged through XML escaping.
    const std::string name = "DefaultVariables/DefaultValues/My <var> & \"co\"";
    const std::string text = "line one\nline <two> & 'three'\t\xc3\xa9";
    ASSERT_EQ(WriteText(handle_, name, text), FCFG_OK);
    ASSERT_EQ(WriteInt(handle_, "We.ird/Root", 5), FCFG_OK);
    void* fresh = NewHandle();
    EXPECT_EQ(Read(fresh, name).s, text);
    EXPECT_EQ(Read(fresh, "We.ird/Root").i, 5);
    // The '.' in the root name is outside [A-Za-z0-9_-], so it is written as %2E in the file name.
    EXPECT_TRUE(std::filesystem::exists(Shared() + "/Shared.We%2Eird.xml"));

    // Texts XML cannot hold are refused rather than written into a file nobody can read back.
    EXPECT_NE(WriteText(handle_, "Editor/Bad", std::string("a\x01") + "b"), FCFG_OK);
    EXPECT_NE(WriteText(handle_, "Editor/Bad", "\xff\xfe"), FCFG_OK);
    // An empty name between two slashes makes the path invalid.
    EXPECT_NE(WriteInt(handle_, "Editor//Empty", 1), FCFG_OK);
    // The fourth argument is the scope, and 2 is refused here.
    EXPECT_NE(WriteInt(handle_, "Editor/X", 1, 2), FCFG_OK);
}

TEST_F(ConfigPlugin, AKeyNameXmlCannotHoldIsRefusedAndTheFileStaysReadable)
{
    ASSERT_EQ(WriteText(handle_, "MDE/Systems/Good/Name", "kept"), FCFG_OK);
    const std::string before = ReadFile(Shared() + "/Shared.MDE.xml");
    // Tabs and line ends travel as character references; these XML cannot hold at all.
    for (const std::string& name :
         {std::string("A\x01") + "B", std::string("esc\x1b"), std::string("\x1f")}) {
        // Both the text write and the integer write must fail, and the file must stay byte for
        // byte as it was, so a refused name leaves no partial update behind.
        EXPECT_NE(WriteText(handle_, "MDE/Systems/" + name, "v"), FCFG_OK) << name;
        EXPECT_NE(WriteInt(handle_, "MDE/Systems/" + name, 1), FCFG_OK) << name;
        EXPECT_EQ(ReadFile(Shared() + "/Shared.MDE.xml"), before) << name;
    }
    EXPECT_EQ(Read(NewHandle(), "MDE/Systems/Good/Name").s, "kept");
}

TEST_F(ConfigPlugin, AccessBitsFollowExistenceAndReadOnlyMarks)
{
    std::filesystem::create_directories(Shared());
    // Only Fixed carries readonly="1", yet Inner below it must read as not writable: the mark
    // covers the whole subtree.
    WriteFile(Shared() + "/Shared.Engine.xml", R"(<config><key name="Engine">
  <key name="Fixed" readonly="1"><key name="Inner" type="int" value="1"/></key>
  <key name="Free" type="string" value="x"/></key></config>)");
    auto access = [this](const std::string& path) {
        FcfgKey key = Key(path.c_str());
        int32_t flags = -1;
        EXPECT_EQ(PluginTable().GetAccess(handle_, &key, &flags), FCFG_OK);
        return flags;
    };
    EXPECT_EQ(access("Engine/Free"), FCFG_ACCESS_EXISTS | FCFG_ACCESS_WRITABLE);
    EXPECT_EQ(access("Engine/Fixed/Inner"), FCFG_ACCESS_EXISTS);
    // A missing key does not exist but can be created, so only the writable bit is set.
    EXPECT_EQ(access("Engine/Missing"), FCFG_ACCESS_WRITABLE);
    EXPECT_NE(WriteInt(handle_, "Engine/Fixed/Inner", 2), FCFG_OK);
    EXPECT_EQ(Read(handle_, "Engine/Fixed/Inner").i, 1);

    // With SharedReadOnly=1, shared keys lose their writable bit and refuse writes, while the
    // personal scope stays writable.
    void* readOnly = NewHandle(Options() + ";SharedReadOnly=1");
    FcfgKey free = Key("Engine/Free");
    int32_t flags = 0;
    ASSERT_EQ(PluginTable().GetAccess(readOnly, &free, &flags), FCFG_OK);
    EXPECT_EQ(flags, FCFG_ACCESS_EXISTS);
    EXPECT_NE(WriteInt(readOnly, "Engine/Free", 1), FCFG_OK);
    EXPECT_EQ(WriteInt(readOnly, "Editor/Mine", 1, FCFG_SCOPE_PERSONAL), FCFG_OK);
}

TEST_F(ConfigPlugin, ReplacingAKeysChildrenIsOneWriteThatRefusesReadOnlyOnes)
{
    const FormsConfigBatchV1* batch = PluginBatchTable();
    ASSERT_NE(batch, nullptr);
    ASSERT_EQ(WriteText(handle_, "WebGui/List/File9", "old"), FCFG_OK);
    ASSERT_EQ(WriteInt(handle_, "WebGui/Other", 5), FCFG_OK);
    std::string name = "A";
    // The strings outlive the ReplaceChildren call, since each FcfgChild holds only pointers into
    // them.
    std::string text = "Ärzte";
    std::vector<FcfgChild> children(2);
    children[0].name = "Size";
    children[0].value.type = FCFG_TYPE_INT;
    children[0].value.v.i = 4;
    children[1].name = name.c_str();
    children[1].value.type = FCFG_TYPE_TEXT;
    children[1].value.v.s = text.data();
    FcfgKey list = Key("WebGui/List");
    // All of List's children are replaced, so File9 disappears. The sibling Other, outside List,
    // is untouched.
    ASSERT_EQ(batch->ReplaceChildren(handle_, &list, children.data(), 2), FCFG_OK);

    void* fresh = NewHandle();
    EXPECT_EQ(Read(fresh, "WebGui/List/Size").i, 4);
    EXPECT_EQ(Read(fresh, "WebGui/List/A").s, "Ärzte");
    EXPECT_EQ(Read(fresh, "WebGui/List/File9").rc, FCFG_NOT_FOUND);
    EXPECT_EQ(Read(fresh, "WebGui/Other").i, 5);

    // A name with a separator, a missing value or a read-only child changes nothing.
    children[1].name = "x/y";
    EXPECT_NE(batch->ReplaceChildren(handle_, &list, children.data(), 2), FCFG_OK);
    children[1].name = name.c_str();
    children[1].value.v.s = nullptr;
    EXPECT_NE(batch->ReplaceChildren(handle_, &list, children.data(), 2), FCFG_OK);
    // Engine/List holds a read-only child, so replacing its children must be refused.
    WriteFile(Shared() + "/Shared.Engine.xml", R"(<config><key name="Engine"><key name="List">
  <key name="Kept" type="int" value="1" readonly="1"/></key></key></config>)");
    FcfgKey fixed = Key("Engine/List");
    EXPECT_NE(batch->ReplaceChildren(handle_, &fixed, children.data(), 1), FCFG_OK);
    EXPECT_EQ(Read(NewHandle(), "Engine/List/Kept").i, 1);
    // None of the refused calls changed anything: Kept and the earlier A both remain.
    EXPECT_EQ(Read(NewHandle(), "WebGui/List/A").s, "Ärzte");
}

TEST_F(ConfigPlugin, ABrokenFileIsReportedOnceAndNeverOverwritten)
{
    std::filesystem::create_directories(Shared());
    const std::string broken =
        "<config><key name=\"Editor\"><key name=\"A\" type=\"int\">x</key></key></config>";
    const std::string truncated = "<config><key name=\"Engine\">";
    WriteFile(Shared() + "/Shared.Editor.xml", broken);
    WriteFile(Shared() + "/Shared.Engine.xml", truncated);
    // Nothing of it is used, and it is said once, not at every read.
    EXPECT_EQ(Read(handle_, "Editor/A").rc, FCFG_NOT_FOUND);
    EXPECT_EQ(Read(handle_, "Editor/B").rc, FCFG_NOT_FOUND);
    // Two reads of the broken file produce a single log line, not one per read.
    ASSERT_EQ(LoggedLines().size(), 1u);
    EXPECT_EQ(LoggedLines().front(),
              "configuration plug-in: " + Shared() +
                  "/Shared.Editor.xml: line 1: key 'A' is not an integer: x; none of its settings are used "
                  "until it is mended");
    // Writes into either broken file are refused, whether or not the file was read first. Both
    // files stay byte for byte as planted.
    EXPECT_NE(WriteInt(handle_, "Editor/B", 1), FCFG_OK);
    EXPECT_NE(WriteInt(handle_, "Engine/B", 1), FCFG_OK);
    EXPECT_EQ(ReadFile(Shared() + "/Shared.Editor.xml"), broken);
    EXPECT_EQ(ReadFile(Shared() + "/Shared.Engine.xml"), truncated);
}

// An editor saving a file while the program runs may leave it half written for a while.
TEST_F(ConfigPlugin, AFileThatBreaksKeepsItsLastSettingsUntilItIsMended)
{
    ASSERT_EQ(WriteInt(handle_, "Server/MaxSessions", 1), FCFG_OK);
    // This read gives handle_ a last good reading of the file.
    ASSERT_EQ(Read(handle_, "Server/MaxSessions").i, 1);
    const std::string file = Shared() + "/Shared.Server.xml";
    const std::string whole = ReadFile(file);
    // Cutting the last ten characters leaves an unclosed element, so the file no longer parses.
    WriteFile(file, whole.substr(0, whole.size() - 10));
    LoggedLines().clear();
    for (int read = 0; read < 2; ++read) {
        // Both reads still give the last good value, and the fault is logged only once.
        EXPECT_EQ(Read(handle_, "Server/MaxSessions").i, 1);
    }
    ASSERT_EQ(LoggedLines().size(), 1u);
    EXPECT_NE(LoggedLines().front().find(file + ": line "), std::string::npos) << LoggedLines().front();
    EXPECT_NE(LoggedLines().front().find("; the settings last read from it are kept until it is mended"),
              std::string::npos)
        << LoggedLines().front();
    WriteFile(file, "<config><key name=\"Server\"><key name=\"MaxSessions\" type=\"int\" value=\"7\"/>"
                    "</key></config>");
    // Once the file parses again, its new value is used with no further log line.
    EXPECT_EQ(Read(handle_, "Server/MaxSessions").i, 7);
    EXPECT_EQ(LoggedLines().size(), 1u);
}

// A server checks every file once as it starts: the first fault is named with its file and place.
TEST_F(ConfigPlugin, TheCheckNamesTheFirstFileThatDoesNotReadAndWhere)
{
    // The check table is looked up in the loaded library by its symbol, as a server would look it
    // up.
    const auto* check = static_cast<const FormsConfigCheckV1*>(
        Platform::GetLibrarySymbol(PluginLibrary(), FCFG_CHECK_SYMBOL));
    ASSERT_NE(check, nullptr);
    ASSERT_EQ(WriteInt(handle_, "Server/MaxSessions", 1), FCFG_OK);
    ASSERT_EQ(WriteInt(handle_, "Editor/Options/AutoValidate", 0, FCFG_SCOPE_PERSONAL), FCFG_OK);
    // A file that does not follow the "<Scope>.<Root>.xml" pattern is not read, so a stray "<" in
    // notes.txt does not fail the check.
    WriteFile(Shared() + "/notes.txt", "<");
    EXPECT_EQ(check->CheckStore(handle_), FCFG_OK);
    // One case per scope and file kind: a truncated personal file and a subtree file with the
    // wrong document element. Each file is removed after its case, so the next check starts from
    // good files.
    const struct
    {
        std::string file;
        std::string text;
        std::string logged;
    } cases[] = {
        {Personal() + "/Personal.Editor.xml", "<config>\n<key name=\"Editor\">\n",
         Personal() + "/Personal.Editor.xml: line 3: Premature end of data in tag key line 2"},
        {Shared() + "/Shared.Editor.DataPickers.xml", "<settings/>",
         Shared() + "/Shared.Editor.DataPickers.xml: the document element must be <config>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile(c.file, c.text);
        LoggedLines().clear();
        EXPECT_NE(check->CheckStore(handle_), FCFG_OK);
        ASSERT_EQ(LoggedLines().size(), 1u);
        EXPECT_EQ(LoggedLines().back(), "configuration plug-in: " + c.logged);
        std::filesystem::remove(c.file);
    }
    // A scope folder that is a file.
    WriteFile(folder_ + "/file", "");
    // The Shared option names a regular file. Opening the handle still succeeds, and only the
    // check reports the fault.
    void* handle = NewHandle("Shared=" + folder_ + "/file");
    ASSERT_NE(handle, nullptr);
    LoggedLines().clear();
    EXPECT_NE(check->CheckStore(handle), FCFG_OK);
    ASSERT_EQ(LoggedLines().size(), 1u);
    EXPECT_EQ(LoggedLines().back(), "configuration plug-in: the Options: line's Shared=" + folder_ +
                                        "/file names a file, not a folder");
}

TEST_F(ConfigPlugin, ExternalEntitiesAreNotExpanded)
{
    std::filesystem::create_directories(Shared());
    WriteFile(folder_ + "/secret.txt", "secret");
    // The SYSTEM entity points at a real file, and its contents must not appear in the value read
    // back.
    WriteFile(Shared() + "/Shared.Engine.xml",
              "<?xml version=\"1.0\"?><!DOCTYPE config [<!ENTITY x SYSTEM \"" + folder_ +
                  "/secret.txt\">]><config><key name=\"Engine\">"
                  "<key name=\"S\" type=\"string\">&x;</key></key></config>");
    auto value = Read(handle_, "Engine/S");
    EXPECT_EQ(value.s.find("secret"), std::string::npos);
}

TEST(ConfigPluginOptions, FoldersAndFlags)
{
    TealConfig::OptionEnvironment environment{"/opt/teal/bin", std::string("/home/u"), std::nullopt};
    struct Case
    {
        std::string text;
        std::string shared;
        std::string personal;
        bool ok;
        bool readOnly;
    };
    // Cases: "" gives the defaults (config beside the binary, ~/.config/tealproxy); "../data" from
    // /opt/teal/bin gives /opt/teal/data; "~" and "$HOME" expand to the home folder; spaces and a
    // trailing ';' are allowed. A misspelt name, a name without '=' and a flag other than "1" must
    // each fail with an error text.
    const Case cases[] = {
        {"", "/opt/teal/bin/config", "/home/u/.config/tealproxy", true, false},
        {" Shared = ../data ; Personal=~/teal ;", "/opt/teal/data", "/home/u/teal", true, false},
        {"Shared=/srv/cfg;Personal=$HOME/x;SharedReadOnly=1", "/srv/cfg", "/home/u/x", true, true},
        {"Sharde=/srv", "", "", false, false},
        {"Shared", "", "", false, false},
        {"SharedReadOnly=yes", "", "", false, false},
    };
    for (const auto& c : cases) {
        std::string error;
        auto options = TealConfig::ParsePluginOptions(c.text, environment, error);
        ASSERT_EQ(options.has_value(), c.ok) << c.text;
        if (options) {
            EXPECT_EQ(options->sharedFolder, c.shared) << c.text;
            EXPECT_EQ(options->personalFolder, c.personal) << c.text;
            EXPECT_EQ(options->sharedReadOnly, c.readOnly) << c.text;
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    // With an XDG config home set, the default personal folder moves below it.
    environment.xdgConfigHome = "/xdg";
    std::string error;
    EXPECT_EQ(TealConfig::ParsePluginOptions("", environment, error)->personalFolder, "/xdg/tealproxy");
}

TEST_F(ConfigPlugin, BadOptionsFailInitNamingTheOption)
{
    // A non-null starting value checks that a failed Init sets the handle to null, and the log
    // must name the unknown option along with the options that are accepted.
    void* handle = reinterpret_cast<void*>(1);
    LoggedLines().clear();
    EXPECT_NE(PluginTable().Init("Nonsense=1", CaptureLog, &handle), FCFG_OK);
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(LoggedLines().size(), 1u);
    EXPECT_EQ(LoggedLines().front(), "configuration plug-in: the Options: line of configuration.txt: unknown "
                                     "option \"Nonsense\" (it takes Shared, Personal and SharedReadOnly)");
}
