// What one browser of a server (--server, no login) never reaches of another browser's data or of
// the program's own folders, even where a setting puts them below the home folder: other sessions'
// unsaved copies, sessions, session folders, recent files and options, the document root, the
// system log, the program's logs and the central schema repository.
#include "base/config/ConfigKeys.h"
#include "platform/UniqueFd.h"
#include "tests/e2e/EngineSession.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace E2e;
namespace fs = std::filesystem;

constexpr const char* kSecret = "SECRET-OF-ANOTHER-BROWSER-4711";

// A session's id and key as "SessionId=<id>&SessionKey=<key>" gives them.
struct SessionName
{
    std::string id;
    std::string key;

    explicit SessionName(const std::string& query)
    {
        const std::size_t amp = query.find('&');
        id = query.substr(std::string("SessionId=").size(), amp - std::string("SessionId=").size());
        key = query.substr(amp + std::string("&SessionKey=").size());
    }
};

// The home folder is the installation itself: the temporary folder ("tmp", TMPDIR), the document
// root ("root"), the data folder ("data") and the central schema repository ("repository") all lie
// below it, where the browsers' paths are taken.
class ServerPrivacy : public EngineProgram
{
protected:
    fs::path Home() const { return installation_.Folder(); }

    void SetUp() override
    {
        installation_.SetConfig(ConfigKeys::TEALData, (Home() / "data").string());
        installation_.SetConfig(ConfigKeys::CentralSchemaRepository, (Home() / "repository").string());
        fs::create_directories(Home() / "repository");
    }

    void Start() { StartServer(Home()); }

    void OpenSample()
    {
        CallJson("loadMessage", {{"message", SampleText("opgen-valid.txt")}, {"bestMatch", true}});
    }

    // The error code of an operation's answer; 0 for a 200 answer.
    int Code(const Answer& answer) const
    {
        if (answer.status == 200) {
            return 0;
        }
        EXPECT_EQ(answer.status, 472) << answer.body;
        return answer.status == 472 ? Json::parse(answer.body).value("errorCode", -1) : -1;
    }

    // The session folder of this session: "<tmp>/TealProxy/<process folder>/<key>".
    fs::path SessionFolder() const
    {
        for (const auto& process : fs::directory_iterator(installation_.TemporaryBase())) {
            const fs::path folder = process.path() / SessionName(session_).key;
            if (fs::is_directory(folder)) {
                return folder;
            }
        }
        return {};
    }
};

TEST_F(ServerPrivacy, TheHelpRouteServesTheHelpFolderAndNoRouteAnAutoRecoverCopy)
{
    fs::create_directories(Home() / "data" / "help" / "en");
    std::ofstream(Home() / "data" / "help" / "en" / "page.html") << "HELP";
    const struct
    {
        std::string setting; // Editor/AutoRecoverPath below the home folder, "" for the default
        std::string target;  // where the copy would be served
    } cases[] = {
        // The default: "autorecover" below the editor data folder "data/shared".
        {"", "/zul/help/shared/autorecover/OPGEN(1).xml"},
        {"data/help/recover", "/zul/help/help/recover/OPGEN(1).xml"},
        {"root/recover", "/recover/OPGEN(1).xml"},
    };
    for (const auto& c : cases) {
        const fs::path folder =
            c.setting.empty() ? Home() / "data" / "shared" / "autorecover" : Home() / c.setting;
        if (!c.setting.empty()) {
            installation_.SetConfig(ConfigKeys::AutoRecoverPath, folder.string());
        }
        fs::create_directories(folder);
        std::ofstream(folder / "OPGEN(1).xml") << kSecret;
        Start();
        EXPECT_EQ(Get(port_, "/zul/help/help/en/page.html").body, "HELP");
        const Answer answer = Get(port_, c.target);
        EXPECT_NE(answer.status, 200) << c.target;
        EXPECT_EQ(answer.body.find(kSecret), std::string::npos) << c.target;
    }
}

TEST_F(ServerPrivacy, ASessionKeyReachesItsOwnSessionOnly)
{
    Start();
    const SessionName own(session_);
    const SessionName other(E2e::NewSession(port_));
    ASSERT_NE(own.id, other.id);
    const std::string mixed = "SessionId=" + own.id + "&SessionKey=" + other.key;

    EXPECT_EQ(CallApi(port_, mixed, "getOptions", "{}").status, 404);
    EXPECT_EQ(Get(port_, "/zul/createSession?" + mixed).status, 409); // the id is another session's
    EXPECT_EQ(Get(port_, "/zul/help/" + own.id + "/" + other.key + "/1/missing.html").status, 404);
    EXPECT_EQ(Get(port_, "/zul/download?" + mixed).status, 404);
    // Each session still answers under its own id and key, its incarnation untouched.
    const std::string otherName = "SessionId=" + other.id + "&SessionKey=" + other.key;
    EXPECT_EQ(CallApi(port_, otherName + "&IncarnationNo=1", "getOptions", "{}").status, 200);
    EXPECT_EQ(CallApi(port_, session_ + "&IncarnationNo=1", "getOptions", "{}").status, 200);
}

TEST_F(ServerPrivacy, TheTemporaryFolderIsHiddenFromEveryFileOperation)
{
    Start();
    OpenSample();
    const fs::path sessionFolder = SessionFolder();
    ASSERT_FALSE(sessionFolder.empty());
    const std::string key = SessionName(session_).key;
    // The browser's paths are taken below the home folder.
    const std::string own = fs::relative(sessionFolder, Home()).string();
    const std::string process = fs::relative(sessionFolder.parent_path(), Home()).string();

    // Not even named where its parent is listed.
    const Answer listed = Call("listFolders", {{"path", "tmp"}});
    EXPECT_EQ(listed.status, 200) << listed.body;
    EXPECT_EQ(listed.body.find("TealProxy"), std::string::npos) << listed.body;
    const Answer files = Call("listFiles", {{"path", "tmp"}});
    EXPECT_EQ(files.body.find("TealProxy"), std::string::npos) << files.body;
    for (const std::string& folder : {std::string("tmp/TealProxy"), process, own}) {
        for (const char* operation : {"listFolders", "listFiles"}) {
            const Answer answer = Call(operation, {{"path", folder}});
            EXPECT_EQ(answer.body.find(key), std::string::npos) << operation << " " << folder;
            EXPECT_NE(answer.status, 200) << operation << " " << folder << ": " << answer.body;
        }
    }
    EXPECT_EQ(Code(Call("writeMessageToFile", {{"path", own}, {"file", "planted.xml"}})), 50028);
    EXPECT_FALSE(fs::exists(sessionFolder / "planted.xml"));
}

TEST_F(ServerPrivacy, NoBrowserWritesIntoTheDocumentRootOrTheSchemaRepository)
{
    Start();
    OpenSample();
    const struct
    {
        const char* operation;
        Json arguments;
        fs::path written;
    } cases[] = {
        {"writeMessageToFile", {{"path", "root"}, {"file", "page.xml"}}, Home() / "root" / "page.xml"},
        {"exportConfigPackage",
         {{"path", "root"}, {"file", "pack.cpk"}, {"selectedTemplates", Json::array()}},
         Home() / "root" / "pack.cpk"},
        {"writeMessageToFile",
         {{"path", "repository"}, {"file", "repository.xml"}},
         Home() / "repository" / "repository.xml"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Code(Call(c.operation, c.arguments)), 50028) << c.operation << " " << c.arguments.dump();
        EXPECT_FALSE(fs::exists(c.written)) << c.written;
    }
    EXPECT_EQ(Get(port_, "/page.xml").status, 404);
    // The browsers' own folders stay writable.
    fs::create_directories(Home() / "docs");
    EXPECT_EQ(Code(Call("writeMessageToFile", {{"path", "docs"}, {"file", "mine.xml"}})), 0);
}

TEST_F(ServerPrivacy, TheSystemLogGoesToTheProgramLogNotTheHomeFolder)
{
    // A configuration file that cannot be read: the configuration plug-in reports it through the
    // system log whenever an engine reads the options stored in it.
    Start();
    std::ofstream(Home() / "shared" / "Shared.WebGui.xml") << "<config><key name=\"WebGui\"";
    EXPECT_EQ(Call("getOptions", Json::object()).status, 200);
    EXPECT_FALSE(fs::exists(Home() / "teal.syslog"));
    EXPECT_EQ(Call("listFiles", {{"path", ""}}).body.find("teal.syslog"), std::string::npos);
    EXPECT_NE(installation_.Log().find("Shared.WebGui.xml"), std::string::npos) << installation_.Log();
}

TEST_F(ServerPrivacy, TheLogsAreHiddenFromEveryFileOperation)
{
    // The program log ("teal.log" in the home folder) with a rotated copy that holds a message and
    // its lock, and the performance log, all where the browsers' paths are taken.
    const fs::path home = Home();
    std::ofstream(home / "teal.log.1") << SampleText("opgen-valid.txt");
    std::ofstream(home / "teal.log.lock", std::ios::app).flush();
    std::ofstream(home / "performance.log", std::ios::app).flush();
    StartServer(home, {"-e", (home / "performance.log").string()});
    OpenSample();
    ASSERT_TRUE(fs::exists(home / "teal.log"));

    const Answer listed = Call("listFiles", {{"path", ""}});
    EXPECT_EQ(listed.status, 200) << listed.body;
    for (const char* file : {"teal.log", "teal.log.1", "teal.log.lock", "performance.log"}) {
        const std::string before = ReadFile(home / file);
        EXPECT_EQ(listed.body.find(std::string("\"") + file + "\""), std::string::npos)
            << file << ": " << listed.body;
        EXPECT_EQ(Code(Call("loadMessageFromFile",
                            {{"path", ""}, {"file", file}, {"bestMatch", true}, {"importFile", false}})),
                  50028)
            << file;
        EXPECT_EQ(Code(Call("exportConfigPackage",
                            {{"path", ""}, {"file", file}, {"selectedTemplates", Json::array()}})),
                  50028)
            << file;
        // Not replaced: the logs only grow, with every call.
        EXPECT_EQ(ReadFile(home / file).rfind(before, 0), 0u) << file;
    }
    // The browsers' own files beside them stay in reach.
    std::ofstream(home / "mine.log") << "MINE";
    EXPECT_NE(Call("listFiles", {{"path", ""}}).body.find("\"mine.log\""), std::string::npos);
}

TEST_F(ServerPrivacy, AnotherNameOfAHiddenFileIsRefusedAsItsOwnNameIs)
{
    // Hard links in the browsers' own folder, made by someone with an account on the machine: to a
    // rotated copy of the program log that holds a message, and to the live log.
    const fs::path home = Home();
    std::ofstream(home / "teal.log.1") << SampleText("opgen-valid.txt");
    Start();
    OpenSample();
    fs::create_directories(home / "docs");
    fs::create_hard_link(home / "teal.log.1", home / "docs" / "rotated.tlx");
    fs::create_hard_link(home / "teal.log", home / "docs" / "live.tlx");
    for (const char* file : {"rotated.tlx", "live.tlx"}) {
        EXPECT_EQ(Code(Call("loadMessageFromFile",
                            {{"path", "docs"}, {"file", file}, {"bestMatch", true}, {"importFile", false}})),
                  50028)
            << file;
        EXPECT_EQ(Code(Call("importUserTemplate", {{"path", "docs"}, {"file", file}})), 50028) << file;
    }
    EXPECT_NE(installation_.Log().find("File operation refused (it is another name of"), std::string::npos);
    // A save over such a name replaces the name, never the file behind it: the name then holds the
    // message, a file of its own, and the hidden file stays as it was.
    const std::string rotated = ReadFile(home / "teal.log.1");
    EXPECT_EQ(Code(Call("writeMessageToFile", {{"path", "docs"}, {"file", "rotated.tlx"}})), 0);
    EXPECT_EQ(ReadFile(home / "teal.log.1"), rotated);
    EXPECT_EQ(fs::hard_link_count(home / "teal.log.1"), 1U);
    EXPECT_EQ(fs::hard_link_count(home / "docs" / "rotated.tlx"), 1U);
    EXPECT_EQ(
        Code(Call("loadMessageFromFile",
                  {{"path", "docs"}, {"file", "rotated.tlx"}, {"bestMatch", true}, {"importFile", false}})),
        0);
    // A copy of the same bytes is a file of its own, and the browser's.
    fs::copy_file(home / "teal.log.1", home / "docs" / "copy.tlx");
    EXPECT_EQ(
        Code(Call("loadMessageFromFile",
                  {{"path", "docs"}, {"file", "copy.tlx"}, {"bestMatch", true}, {"importFile", false}})),
        0);
}

// A chain of folders whose path is longer than any path may be (PATH_MAX), with a file at its
// bottom: made, and removed at the end, through descriptors alone.
class FoldersTooDeepToName
{
public:
    FoldersTooDeepToName(const fs::path& top, const std::string& file, const std::string& text) : file_(file)
    {
        fds_.emplace_back(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        for (int level = 0; level < kLevels; ++level) {
            EXPECT_EQ(::mkdirat(fds_.back().Get(), kName.c_str(), 0700), 0);
            fds_.emplace_back(::openat(fds_.back().Get(), kName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        const TealProxy::UniqueFd out(
            ::openat(fds_.back().Get(), file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        EXPECT_EQ(::write(out.Get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    ~FoldersTooDeepToName()
    {
        ::unlinkat(fds_.back().Get(), file_.c_str(), 0);
        for (std::size_t level = fds_.size() - 1; level > 0; --level) {
            fds_.pop_back();
            ::unlinkat(fds_.back().Get(), kName.c_str(), AT_REMOVEDIR);
        }
    }
    FoldersTooDeepToName(const FoldersTooDeepToName&) = delete;
    FoldersTooDeepToName& operator=(const FoldersTooDeepToName&) = delete;

    // Gives the bottom file another name.
    void LinkAs(const fs::path& name) const
    {
        EXPECT_EQ(::linkat(fds_.back().Get(), file_.c_str(), AT_FDCWD, name.c_str(), 0), 0);
    }

private:
    static constexpr int kLevels = 24;
    inline static const std::string kName = std::string(200, 'd');
    std::string file_;
    std::vector<TealProxy::UniqueFd> fds_;
};

// The identity check sees the hidden folders as they are at each open: a copy hidden after an open
// that read them, in a folder read then, is found. A hidden folder it cannot read (here one whose
// path is too long to name) counts as hiding every file with more than one name, never as holding
// nothing.
TEST_F(ServerPrivacy, AnotherNameIsRefusedWhateverTheHiddenFoldersHoldNow)
{
    const fs::path recover = Home() / "data" / "recover";
    installation_.SetConfig(ConfigKeys::AutoRecoverPath, recover.string());
    fs::create_directories(recover / "sub");
    std::ofstream(recover / "sub" / "early.tlx") << kSecret;
    fs::create_directories(Home() / "docs");
    std::ofstream(Home() / "docs" / "mine.tlx") << SampleText("opgen-valid.txt");
    fs::create_hard_link(Home() / "docs" / "mine.tlx", Home() / "docs" / "mine-too.tlx");
    Start();
    const auto load = [this](const char* file) {
        return Code(Call("loadMessageFromFile",
                         {{"path", "docs"}, {"file", file}, {"bestMatch", true}, {"importFile", false}}));
    };
    // Two names, neither hidden: the check reads the hidden folders and opens the file.
    EXPECT_EQ(load("mine-too.tlx"), 0);
    std::string text = SampleText("opgen-valid.txt");
    text.insert(text.find("//") + 2, kSecret);
    std::ofstream(recover / "sub" / "later.tlx") << text;
    fs::create_hard_link(recover / "sub" / "later.tlx", Home() / "docs" / "later.tlx");
    EXPECT_EQ(load("later.tlx"), 50028);
    EXPECT_EQ(load("mine-too.tlx"), 0);
    {
        const FoldersTooDeepToName deep(recover, "deep.tlx", text);
        deep.LinkAs(Home() / "docs" / "deep.tlx");
        EXPECT_EQ(load("deep.tlx"), 50028);
        EXPECT_EQ(load("mine-too.tlx"), 50028) << "the check cannot tell: refused";
    }
    EXPECT_EQ(load("mine-too.tlx"), 0);
    EXPECT_EQ(CallText("getMessageTree", "{}").body.find(kSecret), std::string::npos);
}

TEST_F(ServerPrivacy, RecentFilesStayWithTheirSession)
{
    Start();
    const Json list = {{"File1", std::string(kSecret) + ".tlx"}, {"Path1", "secret/folder"}};
    EXPECT_EQ(Call("setOptions", {{"RecentFileList", list}}).body, "{}");
    Json expected = {{"listSize", 4}};
    expected.update(list);
    EXPECT_EQ(CallJson("getOptions")["RecentFileList"], expected);

    NewSession();
    EXPECT_EQ(Call("getOptions", Json::object()).body.find(kSecret), std::string::npos);
    for (const auto& entry : fs::directory_iterator(Home() / "shared")) {
        EXPECT_EQ(ReadFile(entry.path()).find(kSecret), std::string::npos) << entry.path();
    }
}

} // namespace
