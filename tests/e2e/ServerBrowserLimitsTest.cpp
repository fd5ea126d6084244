// What a browser of a server (--server, no login) cannot do however it calls the operations: make
// the server run a command through a configuration it wrote, write files the program reads,
// reach other sessions' auto-recover copies, change what every user gets, learn the server's
// paths, or talk to it under a foreign host name.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/EngineSession.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using namespace E2e;
namespace fs = std::filesystem;

class ServerBrowser : public EngineProgram
{
protected:
    fs::path Home() const { return installation_.Folder() / "home"; }

    void SetUp() override { fs::create_directories(Home()); }

    void OpenSample()
    {
        CallJson("loadMessage", {{"message", SampleText("opgen-valid.txt")}, {"bestMatch", true}});
    }

    // The error code of a write of the open document into a folder below the home folder (the
    // browser's paths are taken there), 0 when it was written.
    int Save(const std::string& folder, const std::string& file)
    {
        const Answer answer = Call("writeMessageToFile", {{"path", folder}, {"file", file}});
        if (answer.status == 200) {
            EXPECT_EQ(answer.body, "{}");
            return 0;
        }
        EXPECT_EQ(answer.status, 472) << answer.body;
        return Json::parse(answer.body).value("errorCode", -1);
    }
};

TEST_F(ServerBrowser, AConfigurationInTheHomeFolderRunsNothing)
{
    // What a browser could once write into the home folder: a configuration that takes the
    // home folder as its Shared folder, and there an exchange system whose program is a command.
    const fs::path marker = installation_.Folder() / "marker";
    std::ofstream(Home() / "configuration.txt")
        << "DLL: " << TEAL_BINARY_DIR << "/bin/libtealconfig.so\n"
        << "Options: Shared=" << Home().string() << ";Personal=" << Home().string() << "\n";
    std::ofstream(Home() / "Shared.Editor.xml")
        << R"(<config><key name="Editor"><key name="MDE"><key name="Systems"><key name="Evil">)"
        << R"(<key name="UpdateOperations"><key name="run" type="string" value=""/></key>)"
        << R"(<key name="Operations"><key name="run"><key name="Parameters">)"
        << R"(<key name="COMMAND_LINE" type="string" value="/usr/bin/touch )" << marker.string() << R"("/>)"
        << "</key></key></key></key></key></key></key></config>";
    StartServer(Home());
    OpenSample();
    Call("executeMDEExport", {{"system", "Evil"}, {"operation", "run"}});
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(Call("getMDESetup", Json::object()).body.find("Evil"), std::string::npos);
}

TEST_F(ServerBrowser, MessageSavesAreMessageFilesOutsideTheProgramsFolders)
{
    // The data folder (engine catalogue, packages, the editor data folder with its stylesheets)
    // lies in the home folder here, so that browsers could otherwise reach it.
    installation_.SetConfig(ConfigKeys::TEALData, (Home() / "data").string());
    StartServer(Home());
    OpenSample();
    const struct
    {
        std::string folder;
        std::string file;
        bool written;
    } cases[] = {
        {"", "order.tlx", true},
        {"messages", "ORDER.XML", true},
        {"messages", "order.ad3", true},
        {"", "configuration.txt", false},
        {"", "view.xsl", false},
        {"messages", "order", false},
        {"data", "Shared.Editor.xml", false},
        {"data/engine", "book.xml", false},
        // The editor data folder, which holds the custom-mode stylesheets.
        {"data/shared", "view.xml", false},
    };
    for (const auto& c : cases) {
        fs::create_directories(Home() / c.folder);
        EXPECT_EQ(Save(c.folder, c.file), c.written ? 0 : 50028) << c.folder << " " << c.file;
        EXPECT_EQ(fs::exists(Home() / c.folder / c.file), c.written) << c.folder << " " << c.file;
    }
}

TEST_F(ServerBrowser, AutoRecoverCopiesAreReachedByNoFileOperation)
{
    // Another session's unsaved text in the auto-recover folder, which lies in the editor data
    // folder (where it is unless a setting moves it), here inside the home folder.
    const fs::path editorData = Home() / "editor";
    const fs::path folder = editorData / "autorecover";
    installation_.SetConfig(ConfigKeys::TEALDir, editorData.string());
    fs::create_directories(folder);
    const std::string secret = "SECRET-UNSAVED-TEXT-4711";
    std::string text = SampleText("opgen-valid.txt");
    text.insert(text.find("//") + 2, secret);
    std::ofstream(folder / "default(7).tlx") << text;
    StartServer(Home());

    std::vector<Answer> answers;
    answers.push_back(Call("listFiles", {{"path", folder.string()}}));
    answers.push_back(Call(
        "loadMessageFromFile",
        {{"path", folder.string()}, {"file", "default(7).tlx"}, {"bestMatch", true}, {"importFile", false}}));
    answers.push_back(Get(port_, "/zul/custom/autorecover/default(7).tlx"));
    answers.push_back(Call("getMessageTree", Json::object()));
    answers.push_back(Get(port_, "/zul/download?" + session_));
    // Nor under another name of the same file, in the browsers' own folder.
    fs::create_hard_link(folder / "default(7).tlx", Home() / "linked.tlx");
    answers.push_back(
        Call("loadMessageFromFile",
             {{"path", ""}, {"file", "linked.tlx"}, {"bestMatch", true}, {"importFile", false}}));
    answers.push_back(Call("getMessageTree", Json::object()));
    for (const Answer& answer : answers) {
        EXPECT_EQ(answer.body.find(secret), std::string::npos) << answer.body.substr(0, 300);
    }
    EXPECT_EQ(answers[0].status, 472) << answers[0].body;
    EXPECT_EQ(answers[1].status, 472) << answers[1].body;
    EXPECT_EQ(answers[2].status, 404);
    EXPECT_EQ(answers[5].status, 472) << answers[5].body;
    OpenSample();
    EXPECT_EQ(Save("editor/autorecover", "default(7).tlx"), 50028);
    EXPECT_EQ(ReadFile(folder / "default(7).tlx"), text);
}

// A server has one Personal folder for all its browsers: a browser's "own" options would change
// them for everyone, so they are refused like the shared ones.
TEST_F(ServerBrowser, InstallationWideAndOptionChangesAreRefused)
{
    StartServer(Home());
    OpenSample();
    const Json schemas = CallJson("getAllSchemas", Json::object());
    ASSERT_FALSE(schemas["schemas"].empty());
    const Json options = CallJson("getOptions", Json::object());
    const struct
    {
        const char* function;
        Json arguments;
    } refused[] = {
        {"commitSchemas",
         {{"updatedSchemas", Json::array()}, {"deletedSchemas", Json::array({{{"lemcListIndex", 0}}})}}},
        {"applySchemaChanges", {{"changedValues", Json::object()}}},
        {"importConfigPackage", Json::object()},
        {"saveAsUserTemplate", {{"customFile", ""}}},
        {"commitUserTemplates", Json::object()},
        {"addDefaultVariable", {{"name", "UnitName"}, {"value", "1ST BN"}}},
        {"setOptions", {{"defaultValues", {{"UnitName", "1ST BN"}}}}},
        {"setOptions", {{"general", {{"HelpFollow", true}}}, {"others", {{"ToolbarVisible", false}}}}},
        {"setMDESetup", {{"systems", Json::array()}}},
        {"updateSchemas", Json::object()},
        {"setOptions", {{"general", {{"HelpFollow", true}}}}},
        {"setOptions", {{"validate", {{"AutoValidate", false}}}, {"general", {{"BestTemplate", false}}}}},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(ErrorCode(c.function, c.arguments), 50014) << c.function << " " << c.arguments.dump();
    }
    EXPECT_EQ(CallJson("getAllSchemas", Json::object()), schemas);
    EXPECT_EQ(CallJson("getOptions", Json::object()), options);

    // Options sent back as they are, and the session's own values, are taken.
    EXPECT_EQ(Call("setOptions", {{"general", options["general"]},
                                  {"others", {{"ToolbarVisible", true}}},
                                  {"session", {{"layout", R"({"left":3})"}}}})
                  .status,
              200);
    EXPECT_EQ(CallJson("getOptions", Json::object())["session"], (Json{{"layout", {{"left", 3}}}}));
}

TEST_F(ServerBrowser, AnInstallationSettingLetsBrowsersAdminister)
{
    installation_.SetConfigFlag(ConfigKeys::BrowsersAdminister, true);
    StartServer(Home());
    EXPECT_EQ(Call("addDefaultVariable", {{"name", "UnitName"}, {"value", "1ST BN"}}).status, 200);
    EXPECT_EQ(
        Call("setOptions", {{"others", {{"ToolbarVisible", false}}}, {"general", {{"HelpFollow", true}}}})
            .status,
        200);
    EXPECT_EQ(Call("updateSchemas", Json::object()).status, 200);
    const Json options = CallJson("getOptions", Json::object());
    EXPECT_EQ(options["defaultValues"], (Json{{"UnitName", "1ST BN"}}));
    EXPECT_EQ(options["others"]["ToolbarVisible"], false);
    EXPECT_EQ(options["general"]["HelpFollow"], true);
}

TEST_F(ServerBrowser, TakingTheRightBackReachesSessionsAlreadyOpen)
{
    installation_.SetConfigFlag(ConfigKeys::BrowsersAdminister, true);
    StartServer(Home());
    // The shared option gets another value each time: one sent back as it is changes nothing.
    const auto administering = [](bool toolbar) {
        return std::vector<std::pair<std::string, Json>>{
            {"setMDESetup", {{"systems", Json::array()}}},
            {"addDefaultVariable", {{"name", "UnitName"}, {"value", "1ST BN"}}},
            {"setOptions", {{"others", {{"ToolbarVisible", toolbar}}}}},
        };
    };
    for (const auto& [function, arguments] : administering(false)) {
        EXPECT_EQ(Call(function, arguments).status, 200) << function;
    }
    // The administrator takes the right back while the session's engine runs.
    installation_.SetConfigFlag(ConfigKeys::BrowsersAdminister, false);
    for (const auto& [function, arguments] : administering(true)) {
        EXPECT_EQ(ErrorCode(function, arguments), 50014) << function;
    }
}

TEST_F(ServerBrowser, OpeningMessagesLeavesTheInstallationsTemplateUseAlone)
{
    const fs::path data = installation_.Folder() / "data";
    installation_.SetConfig(ConfigKeys::TEALData, data.string());
    StartServer(Home());
    CallJson("createMessage",
             {{"basicTemplate", "OPGEN"}, {"baseline", "APP-11(C) CHANGE01"}, {"identifier", "OPGEN"}});
    OpenSample();
    EXPECT_TRUE(fs::is_directory(data / "engine"));
    EXPECT_FALSE(fs::exists(data / "engine" / "usage.def"));
}

TEST_F(ServerBrowser, OptionsShowNoPathOfTheServer)
{
    // The editor data folder, where the stylesheets lie, set as an administrator would.
    installation_.SetConfig(ConfigKeys::TEALDir, (installation_.Folder() / "editor").string());
    StartServer(Home());
    const Answer options = Call("getOptions", Json::object());
    ASSERT_EQ(options.status, 200);
    EXPECT_EQ(options.body.find(Home().string()), std::string::npos) << options.body;
    EXPECT_EQ(options.body.find(installation_.LogFile().string()), std::string::npos) << options.body;
    // Every folder of the installation lies below this one, the program's own below the next.
    for (const std::string& folder : {installation_.Folder().string(), std::string(TEAL_BINARY_DIR)}) {
        EXPECT_EQ(options.body.find(folder), std::string::npos) << folder << ": " << options.body;
    }
    EXPECT_EQ(Json::parse(options.body)["others"]["TealDir"], "");
}

TEST_F(ServerBrowser, FileReadsTakeRegularFilesOnlyAndNeverWaitForAWriter)
{
    // A FIFO that nobody writes to holds an open that waits: with a short engine time-out such a
    // wait shows as the call's failure rather than as a test that hangs.
    installation_.SetConfig(ConfigKeys::EngineTimeout, 20);
    for (const char* fifo : {"pipe.tlx", "pipe.tlt"}) {
        ASSERT_EQ(::mkfifo((Home() / fifo).c_str(), 0600), 0) << fifo;
    }
    fs::create_directories(Home() / "folder.tlt");
    StartServer(Home());
    const std::pair<std::string, Json> cases[] = {
        {"loadMessageFromFile",
         {{"path", ""}, {"file", "pipe.tlx"}, {"bestMatch", true}, {"importFile", false}}},
        {"importUserTemplate", {{"path", ""}, {"file", "pipe.tlt"}}},
        {"importUserTemplate", {{"path", ""}, {"file", "folder.tlt"}}},
    };
    for (const auto& [function, arguments] : cases) {
        const Answer answer = Call(function, arguments);
        ASSERT_EQ(answer.status, 472) << function << " " << arguments.dump() << ": " << answer.body;
        const Json error = Json::parse(answer.body);
        EXPECT_EQ(error["errorCode"], 50008) << function << " " << arguments.dump();
        EXPECT_EQ(error["cause"], "not a regular file") << function << " " << arguments.dump();
    }
    // Nothing was queued: the template list is the engine's own.
    EXPECT_EQ(CallJson("getUserTemplates"), Json::array());
}

TEST_F(ServerBrowser, ConfigurationPackagesAreSavedAsPackagesOnly)
{
    StartServer(Home());
    const struct
    {
        const char* file;
        bool written;
    } cases[] = {
        {"exp.cpk", true},  {"EXP2.CPK", true}, {"exp.html", false},
        {"exp.tlx", false}, {"exp", false},     {"exp.cpk.html", false},
    };
    for (const auto& c : cases) {
        const Json arguments = {{"path", ""}, {"file", c.file}, {"selectedTemplates", Json::array()}};
        EXPECT_EQ(ErrorCode("exportConfigPackage", arguments), c.written ? 0 : 50028) << c.file;
        EXPECT_EQ(fs::exists(Home() / c.file), c.written) << c.file;
    }
}

TEST_F(ServerBrowser, AForeignHostNameIsRefused)
{
    StartServer(Home());
    for (const char* target : {"/zul/createSession", "/forms.html"}) {
        EXPECT_EQ(Get(port_, target, {"Host: attacker.example:" + std::to_string(port_)}).status, 403)
            << target;
        EXPECT_EQ(Get(port_, target, {"Host: localhost:" + std::to_string(port_)}).status, 200) << target;
    }
}

} // namespace
