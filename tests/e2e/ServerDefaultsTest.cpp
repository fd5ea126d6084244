// A server started as the walkthrough starts it, with no --home: browsers' files go to "home" below
// the data folder, made at start and named in the start lines. Errors say what went wrong with the
// program's own English texts where no error-text file gives one, and a refused file operation is
// logged with the rule that refused it and the path.
#include "tests/e2e/RealEngineSession.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>

namespace {

using namespace E2e;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ServerWithoutHome : public RealEngineSession
{
protected:
    // The server words of the other tests, without "--home".
    std::vector<std::string> ProgramWords() override
    {
        std::vector<std::string> words = ServerRunWords();
        const auto home = std::find(words.begin(), words.end(), "--home");
        words.erase(home, home + 2);
        return words;
    }
    fs::path Data() const { return installation_.Folder() / "data"; }
    fs::path Home() const { return Data() / "home"; }

    std::string EndedOutput()
    {
        program_->Signal(SIGTERM);
        EXPECT_TRUE(program_->WaitForExit(10s).has_value());
        return program_->Output();
    }
};

TEST_F(ServerWithoutHome, BrowsersSaveListAndReopenFilesInTheDefaultHomeFolder)
{
    ASSERT_TRUE(fs::is_directory(Home()));
    OpenSample("opgen-valid.txt");
    const std::vector<std::string> values = TreeValues();
    ASSERT_FALSE(values.empty());

    for (const std::string path : {"", "/"}) {
        SCOPED_TRACE("path \"" + path + "\"");
        const std::string file = path.empty() ? "saved.tlx" : "root.tlx";
        const Answer saved = Call("writeMessageToFile", {{"path", path}, {"file", file}});
        ASSERT_EQ(saved.status, 200) << saved.body;
        EXPECT_TRUE(fs::is_regular_file(Home() / file));
        const Json listing = CallJson("listFiles", {{"path", path}, {"filter", {"*.tlx"}}});
        EXPECT_NE(listing.dump().find(file), std::string::npos) << listing.dump();
    }
    EXPECT_EQ(Call("listFolders", {{"path", ""}}).status, 200);

    // Reopened from the home folder, every value is back.
    ASSERT_EQ(Call("createMessage", VmfTemplate()["template"]).status, 200);
    const Answer reopened =
        Call("loadMessageFromFile",
             {{"path", ""}, {"file", "saved.tlx"}, {"bestMatch", true}, {"importFile", false}});
    ASSERT_EQ(reopened.status, 200) << reopened.body;
    EXPECT_EQ(TreeValues(), values);

    // The data folder around the home folder stays the program's own, also through a link.
    fs::create_directory_symlink(Data(), Home() / "up");
    EXPECT_EQ(ErrorCode("writeMessageToFile", {{"path", "up"}, {"file", "x.tlx"}}), 50028);
    EXPECT_EQ(ErrorCode("writeMessageToFile", {{"path", ".."}, {"file", "x.tlx"}}), 50028);
    EXPECT_FALSE(fs::exists(Data() / "x.tlx"));

    EXPECT_NE(EndedOutput().find("\nHome folder for browsers' files: " + Home().string()), std::string::npos)
        << program_->Output();
    // The log names it too, being a file of its own.
    EXPECT_NE(installation_.Log().find("Home folder for browsers' files: " + Home().string()),
              std::string::npos)
        << installation_.Log();
}

// In a terminal the log (standard error, unless --log names a file) and the start lines (standard
// output) share one screen: a server started there names its home folder once, after its URL,
// whether it made the folder or --home named it, and says so when it cannot write into it.
TEST(ServerStartLines, NameTheHomeFolderOnceInATerminal)
{
    const Installation installation;
    installation.SetConfig(ConfigKeys::TEALData, (installation.Folder() / "data").string());
    const fs::path named = installation.Folder() / "named";
    fs::create_directory(named);
    // A folder there that no one may write into, not even root.
    const std::string unwritable = "/proc/self/fdinfo";
    const int made = ::open((unwritable + "/probe").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_EQ(made, -1);
    const std::string reason = std::strerror(errno);
    const struct
    {
        std::vector<std::string> words;
        std::string line;
    } cases[] = {
        {{},
         "Home folder for browsers' files: " + (installation.Folder() / "data" / "home").string() +
             " (--home names another)\n"},
        {{"--home", named.string()}, "Home folder for browsers' files: " + named.string() + "\n"},
        {{"--home", unwritable},
         "Home folder for browsers' files: " + unwritable + "; it cannot be written (" + reason +
             "): every save fails until it can\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> words{"--server", "-p", std::to_string(FreePort()), "-f",
                                       installation.Root().string()};
        words.insert(words.end(), c.words.begin(), c.words.end());
        Program program(installation, words, Program::Engine::StandIn, {}, true);
        ASSERT_TRUE(program.WaitForOutput("Log: standard error\n" + c.line)) << program.Output();
        program.Signal(SIGTERM);
        EXPECT_TRUE(program.WaitForExit(10s).has_value());
        EXPECT_EQ(program.Output().find(c.line), program.Output().rfind(c.line)) << program.Output();
    }
}

// Without an error-text file every application error carries the program's own text for its code,
// with the cause after " Reason: ".
TEST_F(ServerWithoutHome, ErrorsSayWhatWentWrongAndRefusalsAreLoggedWithTheirRuleAndPath)
{
    const struct
    {
        const char* function;
        Json arguments;
        int code;
        const char* text; // the start of errorMessage
    } cases[] = {
        {"noSuchOperation", Json::object(), 50000,
         "The server has no operation of this name. Reason: noSuchOperation"},
        {"createMessage", Json::object(), 50006, "An argument of the operation is missing"},
        {"listFiles", {{"path", ".."}, {"filter", {"*"}}}, 50028, "The path is not open to file operations"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        const Answer answer = Call(c.function, c.arguments);
        ASSERT_EQ(answer.status, 472) << answer.body;
        const Json error = Json::parse(answer.body);
        EXPECT_EQ(error["errorCode"], c.code);
        EXPECT_EQ(error["errorMessage"].get<std::string>().rfind(c.text, 0), 0u) << answer.body;
        EXPECT_EQ(error["errorText"], error["errorMessage"]);
    }

    // The answer says which rule refused the path (and naming no folder of the server); the log names
    // the rule with its folders and the path, the path escaped as every outside text is.
    OpenSample("opgen-valid.txt");
    fs::create_directory_symlink(installation_.Folder(), Home() / "out");
    const struct
    {
        const char* function;
        Json arguments;
        const char* cause;
        std::string logged; // the log line's start
        std::string path;   // its end
    } refusals[] = {
        {"listFiles",
         {{"path", "out"}, {"filter", {"*"}}},
         "the path lies outside the folders open to browsers",
         "File operation refused (the path lies outside the folders open to browsers: \"" + Home().string() +
             "\"",
         Home().string() + "/out"},
        {"writeMessageToFile",
         {{"path", "a/../../b\nforged"}, {"file", "x.tlx"}},
         "the path climbs out of its folder with \"..\"",
         "File operation refused (the path climbs out of its folder with \"..\")",
         Home().string() + "/a/../../b\\nforged/x.tlx"},
        {"writeMessageToFile",
         {{"path", ""}, {"file", "notes.txt"}},
         "a browser saves only message files: .tlx, .ad3, .bin, .vmf, .xml",
         "File operation refused (a browser saves only message files: .tlx, .ad3, .bin, .vmf, .xml)",
         Home().string() + "/notes.txt"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.cause);
        const Answer answer = Call(c.function, c.arguments);
        ASSERT_EQ(answer.status, 472) << answer.body;
        const Json error = Json::parse(answer.body);
        EXPECT_EQ(error["errorCode"], 50028);
        EXPECT_EQ(error["cause"], c.cause);
        EXPECT_EQ(error["errorMessage"],
                  std::string("The path is not open to file operations here. Reason: ") + c.cause);
        EXPECT_EQ(answer.body.find(installation_.Folder().string()), std::string::npos) << answer.body;
        const std::string log = installation_.Log();
        const std::size_t line = log.find(c.logged);
        ASSERT_NE(line, std::string::npos) << log;
        EXPECT_NE(log.find("): " + c.path + "\n", line), std::string::npos) << log.substr(line);
    }
}

} // namespace
