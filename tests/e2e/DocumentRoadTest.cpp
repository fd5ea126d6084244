// The main road of a document with the real program and real engine processes: load every
// shipped sample, read its tree, create a message from a template, download it in each output
// format and read the download back, help pages, and the auto-recover copy after an engine dies.
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/config/ConfigLoader.h"
#include "base/log/SystemLog.h"
#include "base/text/PercentEncode.h"
#include "tests/e2e/RealEngineSession.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using SystemLog::syslog_set_path;
using TealConfig::LoadConfiguration;
using TealConfig::SetConfigInt;
using TealConfig::UnloadConfiguration;

namespace {

using namespace E2e;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class DocumentRoad : public RealEngineSession
{
};

TEST_F(DocumentRoad, EverySampleLoadsAndShowsItsTree)
{
    const struct
    {
        const char* file;
        const char* identifier;
    } samples[] = {{"opgen-valid.txt", "OPGEN"},
                   {"optask-comms-valid.txt", "OPTASK COMMS"},
                   {"optask-ew-valid.txt", "OPTASK EW"},
                   {"genadmin-d-valid.txt", "GENADMIN"},
                   {"k05.1-valid.txt", "K05.1"},
                   {"k05.1-valid.xml", "K05.1"},
                   // Messages with faulty values or descriptors still open as documents.
                   {"opgen-faulty-values.txt", "OPGEN"},
                   {"opgen-descriptors.txt", "OPGEN"},
                   {"optask-comms-faulty.txt", "OPTASK COMMS"},
                   {"optask-ew-faulty.txt", "OPTASK EW"}};
    for (const auto& sample : samples) {
        Json arguments = {{"message", SampleText(sample.file)}, {"bestMatch", true}};
        if (std::string(sample.file) == "k05.1-valid.txt") {
            arguments.update(VmfTemplate());
        }
        const Json opened = CallJson("loadMessage", arguments);
        EXPECT_FALSE(opened.contains("unableToParseMessage")) << sample.file << opened.dump();
        EXPECT_EQ(Identifier(), sample.identifier) << sample.file;
        const Json tree = CallJson("getMessageTree", Json::object());
        ASSERT_TRUE(tree.contains("message")) << sample.file << tree.dump();
        EXPECT_FALSE(tree["message"].empty()) << sample.file;
        EXPECT_TRUE(tree["sets"].is_array());
    }
}

TEST_F(DocumentRoad, AmbiguousTextAsksForATemplate)
{
    const Json reply =
        CallJson("loadMessage", {{"message", SampleText("genadmin-enveloped.txt")}, {"bestMatch", false}});
    EXPECT_EQ(reply["selectTemplate"], true) << reply.dump();
    EXPECT_EQ(reply["noMatchingTemplatesFound"], false);
    EXPECT_EQ(CallJson("getMessageIdentification", Json::object())["identifier"], "");
    const Json applied =
        CallJson("applyTemplate",
                 {{"basicTemplate", "GENADMIN"}, {"baseline", "APP-11(D) 1"}, {"identifier", "GENADMIN"}});
    EXPECT_FALSE(applied.contains("selectTemplate")) << applied.dump();
    EXPECT_EQ(Identifier(), "GENADMIN");
}

TEST_F(DocumentRoad, CreatedMessageHasTheTemplatesSets)
{
    const Json created =
        CallJson("createMessage",
                 {{"basicTemplate", "OPGEN"}, {"baseline", "APP-11(C) CHANGE01"}, {"identifier", "OPGEN"}});
    EXPECT_TRUE(created.contains("readOnly")) << created.dump();
    const Json tree = CallJson("getMessageTree", Json::object());
    ASSERT_FALSE(tree["message"].empty()) << tree.dump();
    bool hasMsgid = false;
    for (const Json& node : tree["message"]) {
        hasMsgid = hasMsgid || node.dump().find("MSGID") != std::string::npos;
    }
    EXPECT_TRUE(hasMsgid) << tree.dump();
    const Answer download = Get(port_, "/zul/download?" + session_);
    EXPECT_EQ(download.status, 200);
    EXPECT_NE(download.body.find("MSGID/OPGEN"), std::string::npos) << download.body;
}

TEST_F(DocumentRoad, DownloadsParseBackToTheSameMessage)
{
    for (const char* name : {"order.tlx", "order.ad3", "order.xml"}) {
        OpenUpload(name, SampleText("opgen-valid.txt"));
        ASSERT_EQ(Identifier(), "OPGEN") << name;
        const std::vector<std::string> values = TreeValues();
        ASSERT_FALSE(values.empty());
        const Answer download = Get(port_, "/zul/download?" + session_);
        ASSERT_EQ(download.status, 200) << name << download.body;
        if (std::string(name) == "order.xml") {
            EXPECT_EQ(download.body.rfind("<?xml", 0), 0u) << download.body.substr(0, 80);
        }
        const Json back = CallJson("loadMessage", {{"message", download.body}, {"bestMatch", true}});
        EXPECT_FALSE(back.contains("unableToParseMessage")) << name << back.dump();
        EXPECT_EQ(Identifier(), "OPGEN") << name;
        EXPECT_EQ(TreeValues(), values) << name;
    }

    // A VMF message: the packet under ".vmf", the armoured packet under ".tlx".
    OpenUpload("unit.vmf", SampleText("k05.1-valid.txt"), VmfTemplate());
    ASSERT_EQ(Identifier(), "K05.1");
    const std::vector<std::string> vmfValues = TreeValues();
    const Answer packet = Get(port_, "/zul/download?" + session_);
    ASSERT_EQ(packet.status, 200);
    OpenUpload("back.vmf", packet.body);
    EXPECT_EQ(Identifier(), "K05.1");
    EXPECT_EQ(TreeValues(), vmfValues);

    OpenUpload("unit.tlx", packet.body);
    const Answer armoured = Get(port_, "/zul/download?" + session_);
    ASSERT_EQ(armoured.body.rfind("-----BEGIN TEAL BINARY MESSAGE-----\n", 0), 0u) << armoured.body;
    const Json back = CallJson("loadMessage", {{"message", armoured.body}, {"bestMatch", true}});
    EXPECT_FALSE(back.contains("unableToParseMessage")) << back.dump();
    EXPECT_EQ(Identifier(), "K05.1");

    const Answer mail = Get(port_, "/zul/eml?" + session_);
    EXPECT_NE(mail.body.find("-----BEGIN TEAL BINARY MESSAGE-----\r\n"), std::string::npos) << mail.body;
}

TEST_F(DocumentRoad, HelpPathsResolveToGeneratedPages)
{
    CallJson("loadMessage", {{"message", SampleText("opgen-valid.txt")}, {"bestMatch", true}});
    const Json tree = CallJson("getMessageTree", Json::object());
    std::string setId;
    for (const Json& node : tree["message"]) {
        if (node["t"] == "SET") {
            setId = node["id"];
            break;
        }
    }
    ASSERT_FALSE(setId.empty()) << tree.dump();
    const Json help = CallJson("getHelpPath", {{"path", Json::array({setId})}});
    ASSERT_TRUE(help.contains("uri")) << help.dump();
    const std::string uri = help["uri"];
    ASSERT_EQ(uri.rfind("zul/help/", 0), 0u) << uri;
    // Generation runs beside the open; the page appears when it is done.
    Answer page;
    EXPECT_TRUE(Eventually(
        [&] {
            page = Get(port_, "/" + uri);
            return page.status == 200;
        },
        std::chrono::seconds(20)));
    EXPECT_NE(page.body.find("<html"), std::string::npos) << page.body.substr(0, 200);
}

// Auto-recover saves every second here: the test variable stands in for the setting's minutes,
// whose timing the front end's unit tests check on a faked clock.
class AutoRecoverRoad : public DocumentRoad
{
protected:
    std::vector<std::string> ProgramEnvironment() override { return {"TEAL_TEST_AUTORECOVER_SECONDS=1"}; }

    // The browser's keep-alive: a new poll every second releases the one parked before it, keeps
    // the session from the watchdog and lets the front end start its interval saves. Answers the
    // auto-recover copy once there is one (empty when none came).
    fs::path WaitForCopy(std::vector<std::future<Answer>>& polls)
    {
        return WaitForCopy(polls, AutoRecoverFolder());
    }
    fs::path WaitForCopy(std::vector<std::future<Answer>>& polls, const fs::path& folder)
    {
        const std::string session = session_;
        for (int second = 0; second < 150; ++second) {
            polls.push_back(std::async(std::launch::async, [this, session] {
                return Get(port_, "/zul/ka?" + session + "&timer=60000");
            }));
            std::this_thread::sleep_for(std::chrono::seconds(1));
            // The folder itself comes with the first save; a copy is written under a hidden name
            // and renamed once whole.
            std::error_code notYet;
            for (const auto& entry : fs::directory_iterator(folder, notYet)) {
                if (!entry.path().filename().string().starts_with('.')) {
                    return entry.path();
                }
            }
        }
        return {};
    }

    void Configure() override
    {
        // An integer setting: written with the facade, as the program reads it.
        syslog_set_path((installation_.Folder() / "teal.syslog").string());
        UnloadConfiguration();
        LoadConfiguration((installation_.Folder() / "configuration.txt").string());
        SetConfigInt(ConfigKeys::AutoRecoverInterval, 1);
        UnloadConfiguration();
    }
};

TEST_F(AutoRecoverRoad, DocumentSurvivesAKilledEngine)
{
    const std::string text = SampleText("opgen-valid.txt");
    CallJson("loadMessage", {{"message", text}, {"bestMatch", true}});
    // An edit: the message's first line added once more.
    const std::string firstLine = text.substr(0, text.find('\n') + 1);
    const Answer edit = Call("loadContents", {{"pn", 0}, {"content", text}, {"insertInMessage", true}});
    ASSERT_EQ(edit.status, 200) << edit.body;

    const std::string oldSession = session_;
    std::vector<std::future<Answer>> polls;
    const fs::path saved = WaitForCopy(polls);
    ASSERT_FALSE(saved.empty());
    const std::vector<pid_t> engines = EngineChildren(program_->Pid());
    ASSERT_FALSE(engines.empty()) << saved << "\n" << installation_.Log();
    ::kill(engines.front(), SIGKILL);
    ASSERT_TRUE(Eventually([&] { return fs::exists(saved) && fs::file_size(saved) > text.size(); }));

    // Ending the old session releases its parked poll.
    Get(port_, "/zul/killSession?" + oldSession);
    polls.clear();

    session_ = NewSession();
    const Json restored = CallJson("loadMessageFromFile", {{"path", AutoRecoverFolder().string()},
                                                           {"file", saved.filename().string()},
                                                           {"bestMatch", true},
                                                           {"importFile", false}});
    EXPECT_FALSE(restored.contains("unableToParseMessage")) << restored.dump();
    EXPECT_EQ(Identifier(), "OPGEN");
    const Json tree = CallJson("getMessageTree", Json::object());
    EXPECT_FALSE(tree["message"].empty());
}

// Without a folder of its own, the copy goes below the program's data folder: never into the folder
// the program was started from (a checkout, a home folder).
class AutoRecoverWithoutItsFolder : public AutoRecoverRoad
{
protected:
    void Configure() override
    {
        AutoRecoverRoad::Configure();
        installation_.SetConfig(ConfigKeys::AutoRecoverPath, "");
    }
};

TEST_F(AutoRecoverWithoutItsFolder, TheCopyGoesBelowTheDataFolder)
{
    const std::string text = SampleText("opgen-valid.txt");
    CallJson("loadMessage", {{"message", text}, {"bestMatch", true}});
    const Answer edit = Call("setFieldValue", {{"setPn", 2}, {"fieldPn", 1}, {"value", "BLUE HERON"}});
    ASSERT_EQ(edit.status, 200) << edit.body;
    std::vector<std::future<Answer>> polls;
    const fs::path saved = WaitForCopy(polls, installation_.Folder() / "data" / "autorecover");
    EXPECT_FALSE(saved.empty()) << installation_.Log();
    EXPECT_FALSE(fs::exists(installation_.Folder() / "autorecover"));
    Get(port_, "/zul/killSession?" + session_);
}

// Opens that fail (bytes of no message, a text of no known type, a template that does not exist)
// leave the edited document as it was, with its auto-recover copy; it saves as before.
TEST_F(AutoRecoverRoad, AFailedOpenKeepsTheDocumentAndItsCopy)
{
    CallJson("loadMessage", {{"message", SampleText("opgen-valid.txt")}, {"bestMatch", true}});
    CallJson("setFieldValue", {{"setPn", 5}, {"fieldPn", 1}, {"value", "EUR"}});
    const std::string edited = Download();
    std::vector<std::future<Answer>> polls;
    const fs::path copy = WaitForCopy(polls);
    ASSERT_FALSE(copy.empty());

    const std::string random("\x8f\x01\xfe\x00\x13 QX\xc3(\x7f\x00\x00", 14);
    const struct
    {
        const char* what;
        std::function<Answer()> open;
    } opens[] = {
        {"an upload of random bytes",
         [&] {
             Upload("random.txt", random);
             return Call("loadMessageFromFile", {{"bestMatch", true}, {"importFile", false}});
         }},
        {"a NUL file",
         [&] {
             Upload("nul.txt", std::string(64, '\0'));
             return Call("loadMessageFromFile", {{"bestMatch", false}, {"importFile", false}});
         }},
        {"a text of no known type",
         [&] {
             return Call("loadMessage", {{"message", "NOT A MESSAGE//"}, {"bestMatch", true}});
         }},
        {"an unknown template",
         [&] {
             return Call(
                 "loadMessage",
                 {{"message", SampleText("opgen-valid.txt")},
                  {"bestMatch", true},
                  {"template", {{"basicTemplate", "NONE"}, {"baseline", "NONE"}, {"identifier", "NONE"}}}});
         }},
    };
    for (const auto& o : opens) {
        SCOPED_TRACE(o.what);
        const Answer answer = o.open();
        EXPECT_TRUE(answer.status == 200 || answer.status == 472) << answer.body;
        EXPECT_EQ(Download(), edited);
        EXPECT_TRUE(fs::exists(copy));
    }
    const fs::path folder = installation_.Files();
    ASSERT_EQ(Call("writeMessageToFile", {{"path", folder.string()}, {"file", "kept.tlx"}}).body, "{}");
    EXPECT_EQ(ReadFile(folder / "kept.tlx"), edited);
    // Ending the session releases its parked poll.
    Get(port_, "/zul/killSession?" + session_);
    polls.clear();
}

} // namespace
