// Saving the message to files, viewing it as text and handing it between sessions by key, with
// the real program.
#include "base/lock/FileLock.h"
#include "tests/e2e/EditSession.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <tuple>
#include <unistd.h>

namespace {

using namespace E2e;
namespace fs = std::filesystem;

class MessageFileRoad : public RealEngineSession
{
protected:
    Answer Write(const std::string& file, const Json& more = Json::object())
    {
        Json arguments = {{"path", installation_.Files().string()}, {"file", file}};
        arguments.update(more);
        return Call("writeMessageToFile", arguments);
    }

    // A session's save of its document under the name, answered on another thread.
    std::future<Answer> WriteAside(const std::string& session, const std::string& file)
    {
        const Json save = {{"path", installation_.Files().string()}, {"file", file}};
        return std::async(std::launch::async, [this, session, save] {
            return CallApi(port_, session, "writeMessageToFile", save.dump());
        });
    }

    static bool Answered(const std::future<Answer>& answer)
    {
        return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    // Waits until the log holds the line that many times, while the save has not been answered:
    // the save waits for a lock the test holds.
    void AwaitWaiting(const std::string& line, std::size_t times, const std::future<Answer>& save)
    {
        ASSERT_TRUE(Eventually([&] { return installation_.LogCount(line) >= times || Answered(save); },
                               std::chrono::seconds(60)));
        ASSERT_FALSE(Answered(save)) << "answered while the lock was held";
    }

    void SetOperationName(const std::string& name)
    {
        CallJson("setFieldValue", {{"setPn", 2}, {"fieldPn", 1}, {"value", name}});
    }

    // The names in the folder of the test's files.
    std::vector<std::string> FileNames() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(installation_.Files())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(MessageFileRoad, WrittenFileLoadsBackAsTheSameMessage)
{
    OpenSample("opgen-valid.txt");
    const std::vector<std::string> values = TreeValues();
    for (const char* file : {"order.tlx", "order.ad3", "order.XML", "order.txt"}) {
        const Answer written = Write(file);
        ASSERT_EQ(written.status, 200) << file << written.body;
        EXPECT_EQ(written.body, "{}");
        const std::string content = ReadFile(installation_.Files() / file);
        EXPECT_EQ(content.rfind(std::string(file) == "order.XML" ? "<?xml" : "EXER/", 0), 0u)
            << file << content;
        const Json back = CallJson("loadMessageFromFile", {{"path", installation_.Files().string()},
                                                           {"file", file},
                                                           {"bestMatch", true},
                                                           {"importFile", false}});
        EXPECT_FALSE(back.contains("unableToParseMessage")) << file << back.dump();
        EXPECT_EQ(Identifier(), "OPGEN") << file;
        EXPECT_EQ(TreeValues(), values) << file;
    }
    // A "format" text wins over the extension; one of another JSON kind is ignored.
    ASSERT_EQ(Write("long.tlx", {{"format", "xml"}}).status, 200);
    EXPECT_EQ(ReadFile(installation_.Files() / "long.tlx").rfind("<?xml", 0), 0u);
    ASSERT_EQ(Write("number.xml", {{"format", 7}}).status, 200);
    EXPECT_EQ(ReadFile(installation_.Files() / "number.xml").rfind("<?xml", 0), 0u);
}

TEST_F(MessageFileRoad, VmfMessageIsArmouredInTextFiles)
{
    OpenSample("k05.1-valid.txt");
    ASSERT_EQ(Write("unit.tlx").status, 200);
    const std::string armoured = ReadFile(installation_.Files() / "unit.tlx");
    EXPECT_EQ(armoured.rfind(ArmourBegin() + "\n", 0), 0u) << armoured;
    EXPECT_EQ(armoured.substr(armoured.size() - ArmourEnd().size() - 1), "\n" + ArmourEnd()) << armoured;
    ASSERT_EQ(Write("unit.Vmf").status, 200);
    const std::string packet = ReadFile(installation_.Files() / "unit.Vmf");
    EXPECT_EQ(packet.find(ArmourBegin()), std::string::npos);
    EXPECT_NE(packet.find('\0'), std::string::npos) << "raw packet bytes expected";
    CallJson("loadMessageFromFile", {{"path", installation_.Files().string()},
                                     {"file", "unit.tlx"},
                                     {"bestMatch", true},
                                     {"importFile", false}});
    EXPECT_EQ(Identifier(), "K05.1");
}

// A packet without its header opened with no document open waits for its template: its text is
// shown armoured (never bytes a JSON string cannot carry) and opens again as the same message;
// a save has no document to write and says so.
TEST_F(MessageFileRoad, PacketWaitingForItsTemplateIsShownArmoured)
{
    OpenSample("k05.1-valid.txt");
    const std::vector<std::string> values = TreeValues();
    ASSERT_EQ(Write("headerless.vmf", {{"binaryWithHeader", false}}).body, "{}");
    session_ = NewSession();
    const Json opened = CallJson("loadMessageFromFile", {{"path", installation_.Files().string()},
                                                         {"file", "headerless.vmf"},
                                                         {"bestMatch", true},
                                                         {"importFile", false}});
    ASSERT_EQ(opened.value("selectTemplate", false), true) << opened.dump();
    const std::string shown = CallJson("getMessageAsText", {{"format", "text"}})["message"];
    EXPECT_EQ(shown.rfind(ArmourBegin() + "\n", 0), 0u) << shown;
    EXPECT_EQ(shown.find("\xEF\xBF\xBD"), std::string::npos) << shown;

    const Answer saved = Write("none.tlx");
    EXPECT_EQ(saved.status, 472);
    const Json refused = Json::parse(saved.body);
    EXPECT_EQ(refused["errorCode"], 50007);
    EXPECT_NE(refused["errorMessage"].get<std::string>().find("no document"), std::string::npos)
        << saved.body;
    EXPECT_FALSE(fs::exists(installation_.Files() / "none.tlx"));

    Json again = {{"message", shown}, {"bestMatch", true}};
    again.update(VmfTemplate());
    const Json reopened = CallJson("loadMessage", again);
    EXPECT_FALSE(reopened.contains("unableToParseMessage")) << reopened.dump();
    EXPECT_EQ(Identifier(), "K05.1");
    EXPECT_EQ(TreeValues(), values);
}

// A packet saved without its header opens again with its template, also when its first bytes
// happen to read as a header the program could not write back (this message's do).
TEST_F(MessageFileRoad, PacketSavedWithoutItsHeaderOpensAgainWithItsTemplate)
{
    Json open = {{"message", "UNITID/0/X//\nLOCATION/021155N/0863307E//\nOBSTIME/011437//\n"
                             "REMARK/ILM8 ??8Z64//\nREMARK/M5 26 73XI U?YU3?96:(+T'5Y:0:R10,S AZ4?3//\n"
                             "REMARK/H3-//\n"},
                 {"bestMatch", true}};
    open.update(VmfTemplate());
    ASSERT_FALSE(CallJson("loadMessage", open).contains("unableToParseMessage"));
    const std::vector<std::string> values = TreeValues();
    ASSERT_EQ(Write("headerless.vmf", {{"binaryWithHeader", false}}).body, "{}");

    Json reopen = {{"path", installation_.Files().string()},
                   {"file", "headerless.vmf"},
                   {"bestMatch", true},
                   {"importFile", false}};
    reopen.update(VmfTemplate());
    const Answer back = Call("loadMessageFromFile", reopen);
    ASSERT_EQ(back.status, 200) << back.body;
    EXPECT_EQ(Identifier(), "K05.1");
    EXPECT_EQ(TreeValues(), values);
}

// A VMF document holding a value its packet cannot carry: the save, the download under the
// document's name and the download check refuse it alike, naming the value, whatever the case of
// the name; the file keeps what it held.
TEST_F(MessageFileRoad, VmfValueThePacketCannotHoldIsRefusedOnEveryRoad)
{
    std::ofstream(installation_.Files() / "addressed.vmf", std::ios::binary)
        << SampleText("k05.1-addressed.vmf");
    const auto load = [&](const std::string& file) {
        CallJson("loadMessageFromFile", {{"path", installation_.Files().string()},
                                         {"file", file},
                                         {"bestMatch", true},
                                         {"importFile", false}});
    };
    for (const char* file : {"unit.vmf", "unit.BIN", "unit.Vmf", "unit.tlx"}) {
        SCOPED_TRACE(file);
        load("addressed.vmf");
        ASSERT_EQ(Write(file).body, "{}");
        const std::string saved = ReadFile(installation_.Files() / file);
        load(file);
        const Json tree = CallJson("getMessageTree", {{"recurse", true}});
        Json path =
            PathWhere(tree["message"], [](const Json& n) { return n.value("setId", "") == "UNITID"; });
        path.push_back((*NodeAt(tree["message"], path))["children"][0]["id"]);
        CallJson("changeFieldValue", {{"path", path}, {"newValue", "ABC"}});

        const Answer written = Write(file);
        ASSERT_EQ(written.status, 472) << written.body;
        const Json error = Json::parse(written.body);
        EXPECT_EQ(error["errorCode"], 50018) << written.body;
        EXPECT_EQ(error["cause"], "UNITID field 1: ABC") << written.body;
        EXPECT_EQ(ReadFile(installation_.Files() / file), saved);
        const Answer download = Get(port_, "/zul/download?" + session_);
        ASSERT_EQ(download.status, 472) << download.body;
        EXPECT_EQ(Json::parse(download.body), error);
        const Json check = CallJson("canDownloadMessage", Json::object());
        EXPECT_EQ(check["canDownloadMessage"], false) << check.dump();
        EXPECT_NE(check.value("reason", "").find("UNITID field 1: ABC"), std::string::npos) << check.dump();
    }
}

TEST_F(MessageFileRoad, RefusedWritesLeaveTheOldFile)
{
    OpenSample("opgen-valid.txt");
    EXPECT_EQ(ErrorCode("writeMessageToFile", {{"path", ""}, {"file", "a.x"}}), 50004);
    // Blanks typed by mistake around a name.
    const struct
    {
        const char* file;
        const char* cause;
    } slips[] = {
        {"   .vmf", "file: \"   .vmf\" has no name before its extension, only blanks"},
        {"x.ad3 ", "file: \"x.ad3 \" ends in a blank"},
        {"x.ad3\u3000", "file: \"x.ad3\u3000\" ends in a blank"},
    };
    for (const auto& slip : slips) {
        const Answer refused =
            Call("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", slip.file}});
        ASSERT_EQ(refused.status, 472) << refused.body;
        const Json error = Json::parse(refused.body);
        EXPECT_EQ(error["errorCode"], 50006) << refused.body;
        EXPECT_EQ(error.value("cause", ""), slip.cause) << refused.body;
        EXPECT_FALSE(fs::exists(installation_.Files() / slip.file));
    }
    EXPECT_EQ(ErrorCode("writeMessageToFile",
                        {{"path", installation_.Files().string()}, {"file", "x.tlx"}, {"format", "pdf"}}),
              50005);
    EXPECT_FALSE(fs::exists(installation_.Files() / "x.tlx"));
    // A folder the engine cannot write into.
    const Answer unwritable = Call("writeMessageToFile", {{"path", "/proc/self"}, {"file", "x.tlx"}});
    ASSERT_EQ(unwritable.status, 472) << unwritable.body;
    EXPECT_EQ(Json::parse(unwritable.body).value("errorCode", 0), 50009);
    // The folder is named: a folder the program may not write into is no full disk.
    EXPECT_EQ(Json::parse(unwritable.body).value("cause", "").rfind("cannot write in \"/proc/self\": ", 0),
              0u)
        << unwritable.body;
    // A target that cannot be replaced keeps what it holds.
    fs::create_directories(installation_.Files() / "kept.tlx" / "inside");
    EXPECT_EQ(
        ErrorCode("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", "kept.tlx"}}),
        50009);
    EXPECT_TRUE(fs::is_directory(installation_.Files() / "kept.tlx" / "inside"));
    if (::geteuid() != 0) {
        std::ofstream(installation_.Files() / "old.tlx") << "OLD";
        fs::permissions(installation_.Files(), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(
            ErrorCode("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", "old.tlx"}}),
            50009);
        fs::permissions(installation_.Files(), fs::perms::owner_all);
        EXPECT_EQ(ReadFile(installation_.Files() / "old.tlx"), "OLD");
    }
    // With argument text that is not JSON: refused; without arguments: an empty answer.
    EXPECT_EQ(CallText("writeMessageToFile", "{").status, 472);
    EXPECT_EQ(CallText("writeMessageToFile", "").body, "");
    EXPECT_EQ(ErrorCode("writeMessageToFile", {{"path", installation_.Files().string()}}), 50006);
    // Without a document there is nothing to save: refused, nothing written.
    session_ = NewSession();
    EXPECT_EQ(
        ErrorCode("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", "none.tlx"}}),
        50007);
    EXPECT_FALSE(fs::exists(installation_.Files() / "none.tlx"));
}

// Two sessions open one file and each saves an edit: the later save is refused naming the file,
// which keeps the first session's work, and that session can save under another name. A session's
// saves over its own earlier save are not refused; a change by another program counts too.
TEST_F(MessageFileRoad, ASaveOverAnotherWritersSaveIsRefused)
{
    std::ofstream(installation_.Files() / "shared.txt") << SampleText("opgen-valid.txt");
    const auto open = [&] {
        CallJson("loadMessageFromFile", {{"path", installation_.Files().string()},
                                         {"file", "shared.txt"},
                                         {"bestMatch", true},
                                         {"importFile", false}});
    };
    const auto set = [&](int setPn, const char* value) {
        CallJson("setFieldValue", {{"setPn", setPn}, {"fieldPn", 1}, {"value", value}});
    };
    const std::string a = session_;
    const std::string b = NewSession();
    open();
    session_ = b;
    open();

    session_ = a;
    set(5, "EUR");
    ASSERT_EQ(Write("shared.txt").body, "{}");
    set(5, "E50");
    ASSERT_EQ(Write("shared.txt").body, "{}");
    const std::string saved = ReadFile(installation_.Files() / "shared.txt");
    ASSERT_NE(saved.find("GEODATUM/E50//"), std::string::npos) << saved;

    session_ = b;
    set(2, "BLUE HERON");
    const Answer refused = Write("shared.txt");
    ASSERT_EQ(refused.status, 472) << refused.body;
    const Json error = Json::parse(refused.body);
    EXPECT_EQ(error["errorCode"], 50009);
    EXPECT_EQ(error.value("cause", ""),
              "shared.txt: the file changed since this session opened or saved it; save under another name "
              "to keep both");
    EXPECT_EQ(ReadFile(installation_.Files() / "shared.txt"), saved);
    ASSERT_EQ(Write("mine.txt").body, "{}");
    EXPECT_NE(ReadFile(installation_.Files() / "mine.txt").find("OPER/BLUE HERON//"), std::string::npos);
    ASSERT_EQ(Write("mine.txt").body, "{}");

    // Another program appends to the file in place.
    session_ = a;
    std::ofstream(installation_.Files() / "shared.txt", std::ios::app) << "RMKS/APPENDED ELSEWHERE.//\n";
    EXPECT_EQ(
        ErrorCode("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", "shared.txt"}}),
        50009);
    EXPECT_NE(ReadFile(installation_.Files() / "shared.txt").find("APPENDED ELSEWHERE"), std::string::npos);
}

// Two sessions save their edits of one file at the same moment: the check that the file is
// unchanged since it was opened and its replacement happen under the lock of its folder, so one
// save wins, the other is refused, and the file holds the winner's document whole. The test holds
// that lock until both saves wait for it.
TEST_F(MessageFileRoad, OfTwoSavesAtTheSameMomentOneWins)
{
    std::ofstream(installation_.Files() / "race.txt") << SampleText("opgen-valid.txt");
    const std::string first = session_;
    const std::string second = NewSession();
    std::map<std::string, std::vector<std::string>> edited;
    for (const auto& [session, datum] : {std::pair{first, "EUR"}, std::pair{second, "E50"}}) {
        session_ = session;
        CallJson("loadMessageFromFile", {{"path", installation_.Files().string()},
                                         {"file", "race.txt"},
                                         {"bestMatch", true},
                                         {"importFile", false}});
        CallJson("setFieldValue", {{"setPn", 5}, {"fieldPn", 1}, {"value", datum}});
        edited[session] = TreeValues();
    }
    std::map<std::string, std::future<Answer>> saves;
    {
        Fundus::Util::FolderLock lock(installation_.Files().string());
        ASSERT_TRUE(lock.Lock(std::chrono::microseconds::zero()));
        for (const std::string& session : {first, second}) {
            saves[session] = WriteAside(session, "race.txt");
            // Each save comes to wait for the folder: none answers while the lock is held.
            AwaitWaiting("race.txt: waiting for another save", saves.size(), saves[session]);
        }
    }
    std::string winner;
    for (auto& [session, answer] : saves) {
        const Answer got = answer.get();
        if (got.body == "{}") {
            EXPECT_TRUE(winner.empty()) << "both saves were written";
            winner = session;
            continue;
        }
        ASSERT_EQ(got.status, 472) << got.body;
        EXPECT_EQ(Json::parse(got.body)["errorCode"], 50009) << got.body;
    }
    ASSERT_FALSE(winner.empty());
    session_ = NewSession();
    CallJson("loadMessageFromFile", {{"path", installation_.Files().string()},
                                     {"file", "race.txt"},
                                     {"bestMatch", true},
                                     {"importFile", false}});
    EXPECT_EQ(TreeValues(), edited[winner]);
}

// Sessions save new documents under one new name at the same moment: the name goes to one of
// them, and every other is refused (50009 naming the file) with nothing written, its work still
// open to save under another name. The test holds the folder's lock until every save waits for it,
// so each found the name free before any file was there.
TEST_F(MessageFileRoad, OfNewDocumentsSavedUnderOneNewNameOneTakesIt)
{
    std::map<std::string, std::vector<std::string>> edited;
    std::map<std::string, std::string> names;
    for (const char* name : {"ALPHA SAVE", "BRAVO SAVE", "CHARLIE SAVE", "DELTA SAVE"}) {
        if (!edited.empty()) {
            session_ = NewSession();
        }
        OpenSample("opgen-valid.txt");
        SetOperationName(name);
        edited[session_] = TreeValues();
        names[session_] = name;
    }
    std::map<std::string, std::future<Answer>> saves;
    {
        Fundus::Util::FolderLock lock(installation_.Files().string());
        ASSERT_TRUE(lock.Lock(std::chrono::microseconds::zero()));
        for (const auto& [session, values] : edited) {
            saves[session] = WriteAside(session, "fresh.txt");
            AwaitWaiting("fresh.txt: waiting for another save", saves.size(), saves[session]);
        }
    }
    std::string winner;
    std::vector<std::string> refused;
    for (auto& [session, answer] : saves) {
        const Answer got = answer.get();
        if (got.body == "{}") {
            EXPECT_TRUE(winner.empty()) << "two saves were told the file is theirs";
            winner = session;
            continue;
        }
        ASSERT_EQ(got.status, 472) << got.body;
        const Json error = Json::parse(got.body);
        EXPECT_EQ(error["errorCode"], 50009) << got.body;
        EXPECT_NE(error.value("cause", "").find("fresh.txt"), std::string::npos) << got.body;
        refused.push_back(session);
    }
    ASSERT_FALSE(winner.empty());
    EXPECT_EQ(FileNames(), std::vector<std::string>{"fresh.txt"}) << "a refused save wrote nothing";
    session_ = NewSession();
    CallJson("loadMessageFromFile", {{"path", installation_.Files().string()},
                                     {"file", "fresh.txt"},
                                     {"bestMatch", true},
                                     {"importFile", false}});
    EXPECT_EQ(TreeValues(), edited[winner]);
    // A refused session still holds its work and saves it under another name.
    ASSERT_EQ(refused.size(), edited.size() - 1);
    session_ = refused.front();
    ASSERT_EQ(Write("other.txt").body, "{}");
    EXPECT_NE(ReadFile(installation_.Files() / "other.txt").find("OPER/" + names[session_] + "//"),
              std::string::npos);
}

// The file dialog told a session that a name is free, and another session saved under it before
// the first one did: that save is refused and the other's file stays. Told of the file, the user
// may choose to replace it, as long as it is still the file the user was told of.
TEST_F(MessageFileRoad, ANameToldFreeIsOnlyCreated)
{
    const std::string first = session_;
    OpenSample("opgen-valid.txt");
    SetOperationName("FIRST WRITER");
    const std::string second = session_ = NewSession();
    OpenSample("opgen-valid.txt");
    SetOperationName("SECOND WRITER");
    const Json ask = {{"path", installation_.Files().string()}, {"fileName", "told"}, {"defaultExt", "txt"}};
    EXPECT_EQ(CallJson("doesFileExist", ask)["fileExist"], false);

    session_ = first;
    ASSERT_EQ(Write("told.txt").body, "{}");
    session_ = second;
    const Answer refused = Write("told.txt");
    ASSERT_EQ(refused.status, 472) << refused.body;
    EXPECT_EQ(Json::parse(refused.body)["errorCode"], 50009) << refused.body;
    EXPECT_NE(ReadFile(installation_.Files() / "told.txt").find("OPER/FIRST WRITER//"), std::string::npos);

    // Told of the file, then the file was saved again: not the file the user chose to replace.
    EXPECT_EQ(CallJson("doesFileExist", ask)["fileExist"], true);
    session_ = first;
    ASSERT_EQ(Write("told.txt").body, "{}");
    session_ = second;
    EXPECT_EQ(
        ErrorCode("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", "told.txt"}}),
        50009);
    EXPECT_EQ(CallJson("doesFileExist", ask)["fileExist"], true);
    ASSERT_EQ(Write("told.txt").body, "{}");
    EXPECT_NE(ReadFile(installation_.Files() / "told.txt").find("OPER/SECOND WRITER//"), std::string::npos);
}

// Saves of different files in one folder do not take turns: while one save waits for its file's
// lock (held here, as another save of that file would hold it), a save of a file beside it is
// written at once. A save that waited for a file which another save then replaced finds another
// file at the name, and is refused.
TEST_F(MessageFileRoad, ASaveWaitsOnlyForSavesOfItsOwnFile)
{
    const fs::path file = installation_.Files() / "held.txt";
    std::ofstream(file) << SampleText("opgen-valid.txt");
    const auto lockFile = [&file] {
        return Fundus::Util::OpenFileLock(TealProxy::UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)));
    };
    OpenSample("opgen-valid.txt");
    const std::string waiting = session_;
    session_ = NewSession();
    OpenSample("opgen-valid.txt");
    std::future<Answer> held;
    {
        Fundus::Util::OpenFileLock lock = lockFile();
        ASSERT_TRUE(lock.Lock(std::chrono::microseconds::zero()));
        held = WriteAside(waiting, "held.txt");
        AwaitWaiting("held.txt: waiting for another save of the file", 1, held);
        EXPECT_EQ(Write("beside.txt").body, "{}");
        EXPECT_FALSE(Answered(held));
    }
    EXPECT_EQ(held.get().body, "{}");

    const std::string saved = ReadFile(file);
    {
        Fundus::Util::OpenFileLock lock = lockFile();
        ASSERT_TRUE(lock.Lock(std::chrono::microseconds::zero()));
        held = WriteAside(session_, "held.txt");
        AwaitWaiting("held.txt: waiting for another save of the file", 2, held);
        // Another save puts its file in place, by rename, while it holds the lock.
        std::ofstream(installation_.Files() / "other.tmp") << saved << "RMKS/SAVED ELSEWHERE.//\n";
        fs::rename(installation_.Files() / "other.tmp", file);
    }
    const Answer refused = held.get();
    ASSERT_EQ(refused.status, 472) << refused.body;
    EXPECT_EQ(Json::parse(refused.body)["errorCode"], 50009) << refused.body;
    EXPECT_NE(ReadFile(file).find("SAVED ELSEWHERE"), std::string::npos);
}

// A save refused once it holds the lock (someone wrote the file meanwhile) leaves the document as
// it was, its read-only hint included; a save that writes drops the hint from the document and the
// file.
TEST_F(MessageFileRoad, ARefusedSaveKeepsTheReadOnlyHint)
{
    std::ofstream(installation_.Files() / "marked.tlx") << "#TEAL_METADATA\nREADONLY=YES\n#TEAL_METADATA\n"
                                                        << SampleText("opgen-valid.txt");
    const Json opened = CallJson("loadMessageFromFile", {{"path", installation_.Files().string()},
                                                         {"file", "marked.tlx"},
                                                         {"bestMatch", true},
                                                         {"importFile", false}});
    ASSERT_EQ(opened.value("readOnly", false), true) << opened.dump();
    // The download carries the document's metadata as a save under its name would write it.
    const auto readOnly = [this] { return Download().find("READONLY=YES") != std::string::npos; };
    ASSERT_TRUE(readOnly());
    std::future<Answer> save;
    {
        Fundus::Util::FolderLock lock(installation_.Files().string());
        ASSERT_TRUE(lock.Lock(std::chrono::microseconds::zero()));
        save = WriteAside(session_, "marked.tlx");
        AwaitWaiting("marked.tlx: waiting for another save", 1, save);
        std::ofstream(installation_.Files() / "marked.tlx", std::ios::app) << "RMKS/WRITTEN ELSEWHERE.//\n";
    }
    const Answer refused = save.get();
    ASSERT_EQ(refused.status, 472) << refused.body;
    EXPECT_EQ(Json::parse(refused.body)["errorCode"], 50009) << refused.body;
    EXPECT_TRUE(readOnly());

    ASSERT_EQ(Write("copy.tlx").body, "{}");
    EXPECT_FALSE(readOnly());
    EXPECT_EQ(ReadFile(installation_.Files() / "copy.tlx").find("READONLY"), std::string::npos);
}

// A file that cannot be written or read is named in the log apart from the words before it.
TEST_F(MessageFileRoad, AFailedSaveOrLoadNamesItsFileInTheLog)
{
    fs::create_directories(installation_.Files() / "folder.tlx" / "inside");
    OpenSample("opgen-valid.txt");
    EXPECT_EQ(
        ErrorCode("writeMessageToFile", {{"path", installation_.Files().string()}, {"file", "folder.tlx"}}),
        50009);
    EXPECT_EQ(ErrorCode("loadMessageFromFile", {{"path", installation_.Files().string()},
                                                {"file", "missing.tlx"},
                                                {"bestMatch", true},
                                                {"importFile", false}}),
              50008);
    const std::string log = installation_.Log();
    for (const char* line : {"Unable to save file: folder.tlx. (", "Unable to load file: missing.tlx. ("}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

// A save killed part way leaves a hidden temporary beside its file: the next save of that file
// removes it once it is plainly stale, and keeps one that may still be another save's.
TEST_F(MessageFileRoad, TheNextSaveRemovesStaleTemporariesOfItsFile)
{
    OpenSample("opgen-valid.txt");
    const fs::path stale = installation_.Files() / ".order.tlx.Ab3dE9";
    const fs::path fresh = installation_.Files() / ".order.tlx.Zz9yX8";
    const fs::path other = installation_.Files() / ".notes.txt.Ab3dE9";
    for (const fs::path& path : {stale, fresh, other}) {
        std::ofstream(path) << "EXER/HALF WRITTEN";
    }
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(stale, hourAgo);
    fs::last_write_time(other, hourAgo);
    ASSERT_EQ(Write("order.tlx").body, "{}");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh)) << "changed lately: it may be another save in progress";
    EXPECT_TRUE(fs::exists(other)) << "not a temporary of the file saved";
}

TEST_F(MessageFileRoad, TextViewsAndTheirWarnings)
{
    OpenSample("opgen-valid.txt");
    for (const char* format : {"source", "MTF", "Text"}) {
        const Json view = CallJson("getMessageAsText", {{"format", format}});
        EXPECT_EQ(view["message"].get<std::string>().rfind("EXER/NORTHERN LANTERN 26/NL26//", 0), 0u)
            << format;
        EXPECT_EQ(view.size(), 1u) << view.dump();
    }
    const std::string shortText = CallJson("getMessageAsText", {{"format", "text"}})["message"];
    const std::string longText = CallJson("getMessageAsText", {{"format", "Long Version"}})["message"];
    EXPECT_NE(longText, shortText);
    EXPECT_EQ(
        CallJson("getMessageAsText", {{"format", "xml"}})["message"].get<std::string>().rfind("<?xml", 0),
        0u);
    EXPECT_EQ(ErrorCode("getMessageAsText", {{"format", "pdf"}}), 50005);
    EXPECT_EQ(CallText("getMessageAsText", "{").status, 472);
    EXPECT_EQ(CallJson("hasMissingNoDataMarkers", Json::object()),
              Json::parse(R"({"hasMissingNoDataMarkers":false})"));
    EXPECT_EQ(CallJson("canDownloadMessage", Json::object()), Json::parse(R"({"canDownloadMessage":true})"));

    // Another datum than WGS 84.
    std::string text = SampleText("opgen-valid.txt");
    text.replace(text.find("GEODATUM/WGE//"), 14, "GEODATUM/EUR//");
    CallJson("loadMessage", {{"message", text}, {"bestMatch", true}});
    EXPECT_EQ(CallJson("getMessageAsText", {{"format", "text"}})["isNotGeodeticDatumWgs84"], true);

    // A VMF message asked for as text comes as armour with its header.
    OpenSample("k05.1-valid.txt");
    const Json vmf = CallJson("getMessageAsText", {{"format", "text"}, {"clearMessageTree", true}});
    EXPECT_EQ(vmf["message"].get<std::string>().rfind(ArmourBegin() + "\n", 0), 0u) << vmf.dump();
    EXPECT_FALSE(CallJson("getMessageTree", Json::object())["message"].empty());
    // Its default form is the same armoured packet, never the packet's bytes as damaged text.
    const Json asDefault = CallJson("getMessageAsText", {{"format", "default"}});
    EXPECT_EQ(asDefault["message"], vmf["message"]) << asDefault.dump();
}

TEST_F(MessageFileRoad, ClearedTreeIsParsedAgainFromTheText)
{
    OpenSample("opgen-valid.txt");
    const std::vector<std::string> values = TreeValues();
    const Json view = CallJson("getMessageAsText", {{"format", "text"}, {"clearMessageTree", true}});
    EXPECT_FALSE(view["message"].get<std::string>().empty());
    EXPECT_EQ(CallJson("getMessageAsText", {{"format", "text"}})["message"], view["message"]);
    EXPECT_EQ(CallJson("validateMessage", Json::object()), Json::array());
}

TEST_F(MessageFileRoad, KeysCarryTheMessageToAnotherSession)
{
    // The current file name counts only with its last component.
    OpenSample("opgen-valid.txt");
    fs::create_directories(installation_.Files() / "sub");
    ASSERT_EQ(Write("sub/../order.tlx").body, "{}");
    const Json first = CallJson("getMessageKey", Json::object());
    const Json second = CallJson("getMessageKey", Json::object());
    const std::string key = first["key"];
    EXPECT_EQ(key.size(), 36u);
    EXPECT_NE(key, second["key"].get<std::string>());

    session_ = NewSession();
    const Json stored = CallJson("getMessageByKey", {{"key", key}});
    EXPECT_EQ(stored["fileName"], "order.tlx");
    EXPECT_EQ(stored["content"].get<std::string>().rfind("EXER/NORTHERN LANTERN 26/NL26//\n", 0), 0u)
        << stored.dump();
    EXPECT_EQ(stored["content"].get<std::string>().find('\r'), std::string::npos);

    const std::string neverIssued = "0f0e0d0c-0b0a-4908-8706-050403020100";
    for (const std::string& hostile : {std::string(), std::string("../x"), std::string("/etc"),
                                       std::string("..%2f.."), neverIssued, key + "/.."}) {
        EXPECT_EQ(ErrorCode("getMessageByKey", {{"key", hostile}}), 50030) << hostile;
    }
    EXPECT_EQ(ErrorCode("getMessageByKey", Json::object()), 50006);
    const Answer notJson = CallText("getMessageByKey", "{");
    EXPECT_EQ(notJson.status, 472);
    // No document: the key cannot be made.
    EXPECT_EQ(ErrorCode("getMessageKey", Json::object()), 50029);
}

// A server run: browser paths are held to the session's folders.
class LimitedMessageFileRoad : public MessageFileRoad
{
protected:
    std::vector<std::string> ProgramWords() override { return ServerRunWords(); }
};

TEST_F(LimitedMessageFileRoad, PathsOutsideTheHomeFolderAreRefused)
{
    OpenSample("opgen-valid.txt");
    EXPECT_EQ(ErrorCode("writeMessageToFile", {{"path", "out"}, {"file", "../order.tlx"}}), 50028);
    EXPECT_EQ(ErrorCode("writeMessageToFile", {{"path", "../"}, {"file", "order.tlx"}}), 50028);
    EXPECT_FALSE(fs::exists(installation_.Folder() / "order.tlx"));
    // An absolute path is taken inside the home folder, never in place of it.
    fs::create_directories(installation_.Folder() / "home" / "tmp");
    EXPECT_EQ(Call("writeMessageToFile", {{"path", "/tmp"}, {"file", "order.tlx"}}).body, "{}");
    EXPECT_TRUE(fs::exists(installation_.Folder() / "home" / "tmp" / "order.tlx"));
    // A folder that is not there below it is named with that rule.
    for (const auto& [path, file, folder] :
         {std::tuple{"/etc", "order.tlx", "/etc"}, std::tuple{"", "reports/order.tlx", "reports"}}) {
        const Answer refused = Call("writeMessageToFile", {{"path", path}, {"file", file}});
        ASSERT_EQ(refused.status, 472) << refused.body;
        const Json error = Json::parse(refused.body);
        EXPECT_EQ(error["errorCode"], 50009);
        EXPECT_EQ(error.value("cause", ""),
                  std::string("there is no folder \"") + folder +
                      "\" in the home folder: every path, an absolute one too, is taken below it");
    }
}

// A save where browsers' paths are held to the home folder replaces the file through its folder's
// descriptor: the file reopens with every value, keeps the mode it had, and a save that fails
// leaves no temporary behind.
TEST_F(LimitedMessageFileRoad, ASaveReopensWholeKeepsTheFilesModeAndLeavesNothingBehind)
{
    const fs::path home = installation_.Folder() / "home";
    fs::create_directories(home / "saved");
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    std::ofstream(home / "saved" / "order.tlx") << "EXER/OLD//";
    fs::permissions(home / "saved" / "order.tlx", mode);
    OpenSample("opgen-valid.txt");
    const std::vector<std::string> values = TreeValues();
    ASSERT_EQ(Call("writeMessageToFile", {{"path", "saved"}, {"file", "order.tlx"}}).body, "{}");
    EXPECT_EQ(fs::status(home / "saved" / "order.tlx").permissions(), mode);
    session_ = NewSession();
    const Json back =
        CallJson("loadMessageFromFile",
                 {{"path", "saved"}, {"file", "order.tlx"}, {"bestMatch", true}, {"importFile", false}});
    EXPECT_FALSE(back.contains("unableToParseMessage")) << back.dump();
    EXPECT_EQ(TreeValues(), values);

    // A folder where the file belongs: the rename fails, and the temporary goes with it.
    fs::create_directories(home / "saved" / "kept.tlx" / "inside");
    EXPECT_EQ(ErrorCode("writeMessageToFile", {{"path", "saved"}, {"file", "kept.tlx"}}), 50009);
    EXPECT_TRUE(fs::is_directory(home / "saved" / "kept.tlx" / "inside"));
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(home / "saved")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept.tlx", "order.tlx"}));
}

} // namespace
