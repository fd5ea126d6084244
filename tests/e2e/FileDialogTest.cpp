// The server-side file dialog over HTTP with the real program: a fixture tree with files, folders,
// links, an unreadable folder and names with blanks and non-ASCII letters, seen with full access
// (a console program) and from a server whose sessions are held below its home folder.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/EngineSession.h"
#include "tests/e2e/TraversalTable.h"

#include <fstream>
#include <set>
#include <unistd.h>

namespace {

using namespace E2e;
namespace fs = std::filesystem;

// Builds a fresh tree under the installation's tree/docs folder before each test: folders, files
// of known sizes, a folder link, a file link, a dangling link and a folder nobody but root can
// read. LimitedFileDialog reuses it before starting a server.
class FileDialog : public EngineProgram
{
protected:
    void SetUp() override
    {
        // Set in SetUp, before any test calls Start.
        installation_.SetConfig(ConfigKeys::TEALData, (installation_.Folder() / "data").string());
        const fs::path docs = Docs();
        fs::create_directories(docs / "sub" / "deeper");
        fs::create_directories(docs / "empty");
        fs::create_directories(docs / "Straße mit Leer" / "drin");
        fs::create_directories(docs / "locked" / "inner");
        std::ofstream(docs / "A.TLX") << "12345";
        std::ofstream(docs / "b.xml") << "<x/>";
        std::ofstream(docs / "c.txt") << "c";
        std::ofstream(docs / "with blank.tlx") << "w";
        std::ofstream(docs / "ünïcode.tlx") << "u";
        std::ofstream(docs / "report.tlx") << "r";
        fs::create_directory_symlink(docs / "sub", docs / "link-to-sub");
        fs::create_symlink(docs / "A.TLX", docs / "link-to-file.tlx");
        // Its target is never created, so the link dangles.
        fs::create_symlink(docs / "nowhere", docs / "dangling.tlx");
        // No permissions, so a non-root process can neither list it nor see its inner folder;
        // TearDown gives the owner's rights back.
        fs::permissions(docs / "locked", fs::perms::none);
    }
    void TearDown() override { fs::permissions(Docs() / "locked", fs::perms::owner_all); }

    fs::path Docs() const { return installation_.Folder() / "tree" / "docs"; }

    // Collected into a set so that comparisons ignore listing order.
    static std::set<std::string> Names(const Json& entries, const char* key)
    {
        std::set<std::string> names;
        for (const Json& entry : entries) {
            names.insert(entry[key].get<std::string>());
        }
        return names;
    }
};

TEST_F(FileDialog, ListsFoldersAlwaysAndFilesThatMatchTheFilter)
{
    Start();
    // Folders are listed whatever the filter; c.txt and dangling.tlx are not.
    const Json listing = CallJson("listFiles", {{"path", Docs().string()}, {"filter", {"*.tlx", "*.xml"}}});
    EXPECT_EQ(listing["path"], Docs().string());
    // expandedPath is "/" followed by each name of the absolute path, so /x/tree/docs gives ["/",
    // "x", "tree", "docs"].
    Json expanded = Json::array({"/"});
    for (const fs::path& element : Docs().relative_path()) {
        expanded.push_back(element.string());
    }
    EXPECT_EQ(listing["expandedPath"], expanded);
    EXPECT_EQ(
        Names(listing["files"], "name"),
        (std::set<std::string>{"sub", "empty", "Straße mit Leer", "locked", "link-to-sub", "A.TLX", "b.xml",
                               "with blank.tlx", "ünïcode.tlx", "report.tlx", "link-to-file.tlx"}));
    // Ids run 0, 1, 2 in listing order; a folder's size is "", a file's its bytes, followed
    // through link-to-file.tlx to the 5 bytes of A.TLX.
    int id = 0;
    for (const Json& entry : listing["files"]) {
        EXPECT_EQ(entry["id"], id++);
        const bool folder = fs::is_directory(Docs() / entry["name"].get<std::string>());
        EXPECT_EQ(entry["isFolder"], folder);
        if (folder) {
            EXPECT_EQ(entry["size"], "");
        } else {
            EXPECT_EQ(entry["size"], fs::file_size(Docs() / entry["name"].get<std::string>()));
        }
        // Only a lower bound is checked, as the files were just written.
        EXPECT_GT(entry["date"].get<std::int64_t>(), 1600000000);
    }

    // No usable filter: every file.
    for (const Json& filter : {Json::array(), Json("*.tlx")}) {
        const Json all = CallJson("listFiles", {{"path", Docs().string()}, {"filter", filter}});
        EXPECT_EQ(all["files"].size(), 12u) << filter;
    }
}

TEST_F(FileDialog, FolderListsAndTheWalkFromTheStartingPlaces)
{
    Start();
    // The five folders, the folder link included.
    const Json folders = CallJson("listFolders", {{"path", Docs().string()}});
    EXPECT_EQ(Names(folders, "folder"),
              (std::set<std::string>{"sub", "empty", "Straße mit Leer", "locked", "link-to-sub"}));
    for (const Json& folder : folders) {
        // hasSubfolder is false for empty, and for locked unless the test runs as root, who can
        // see its inner folder.
        const bool expected =
            folder["folder"] != "empty" && (folder["folder"] != "locked" || ::geteuid() == 0);
        EXPECT_EQ(folder["hasSubfolder"], expected) << folder;
    }
    // A file's path gives an empty list, not an error.
    EXPECT_EQ(CallJson("listFolders", {{"path", (Docs() / "A.TLX").string()}}), Json::array());

    // As an array of names, as the browser sends it back.
    Json path = Json::array();
    // Iterating an absolute fs::path yields "/" first, then each name.
    for (const fs::path& element : Docs() / "sub" / "deeper") {
        path.push_back(element.string());
    }
    const Json levels = CallJson("expandPath", {{"path", path}});
    // One level per element of the path, plus a last level with an empty dir list.
    ASSERT_EQ(levels.size(), path.size() + 1);
    // The first level lists the starting places, with cur pointing at "/", and has no name.
    const Json& places = levels[0];
    EXPECT_EQ(places["dir"][places["cur"].get<int>()]["folder"], "/");
    EXPECT_FALSE(places.contains("name"));
    // Each middle level is named after its path element, and its cur selects that element in its
    // dir list.
    for (std::size_t i = 1; i + 1 < levels.size(); ++i) {
        const Json& level = levels[i];
        EXPECT_EQ(level["name"], path[i]);
        ASSERT_GE(level["cur"].get<int>(), 0) << level;
        EXPECT_EQ(level["dir"][level["cur"].get<int>()]["folder"], path[i]);
    }
    EXPECT_EQ(levels.back(), (Json{{"dir", Json::array()}}));
    // A missing folder gives an empty list.
    EXPECT_EQ(CallJson("expandPath", {{"path", (Docs() / "missing").string()}}), Json::array());

    // A folder typed by the user, found case-sensitively below the path.
    const Json found = CallJson("lookupFolder", {{"path", Docs().string()}, {"folder", "Straße mit Leer"}});
    EXPECT_EQ(found["folder"], "Straße mit Leer");
    EXPECT_EQ(found["pathName"], (Docs() / "Straße mit Leer").string());
    EXPECT_EQ(found["path"].front(), "/");
    EXPECT_EQ(found["path"].back(), "Straße mit Leer");
    EXPECT_EQ(Call("lookupFolder", {{"path", Docs().string()}, {"folder", "nothing here"}}).body, "");
}

TEST_F(FileDialog, ChecksFileNamesBeforeSaving)
{
    Start();
    struct Case
    {
        std::string fileName;
        Json defaultExt;
        std::string answeredName;
        bool exists;
        bool legal;
    };
    // The default extension is added to a name without one; "A.TLX" is kept. An empty extension
    // gives "report.", which is illegal; a null one leaves "new" as typed; a colon makes a name
    // illegal.
    const Case cases[] = {
        {"report", "tlx", "report.tlx", true, true}, {"A.TLX", "tlx", "A.TLX", true, true},
        {"report", "", "report.", false, false},     {"new", nullptr, "new", false, true},
        {"a:b", "tlx", "a:b.tlx", false, false},     {"ünïcode", "tlx", "ünïcode.tlx", true, true},
    };
    for (const Case& c : cases) {
        const Json answer =
            CallJson("doesFileExist",
                     {{"path", Docs().string()}, {"fileName", c.fileName}, {"defaultExt", c.defaultExt}});
        EXPECT_EQ(answer["path"], Docs().string());
        EXPECT_EQ(answer["fileExist"], c.exists) << c.fileName;
        EXPECT_EQ(answer["fileName"], c.answeredName);
        EXPECT_EQ(answer["isLegalFilename"], c.legal) << c.fileName;
        EXPECT_EQ(answer["pathTooLong"], false);
    }
    // The full name may hold 254 characters.
    const std::size_t base = Docs().string().size() + 1;
    for (const std::size_t length : {254u, 255u}) {
        const Json answer =
            CallJson("doesFileExist", {{"path", Docs().string()},
                                       {"fileName", std::string(length - base - 4, 'n') + ".tlx"},
                                       {"defaultExt", "tlx"}});
        EXPECT_EQ(answer["pathTooLong"], length > 254) << length;
    }
    // A fileName that is no string gives an empty body; text that is no JSON gives 472; a request
    // without fileName gives 50006.
    EXPECT_EQ(Call("doesFileExist", {{"path", Docs().string()}, {"fileName", 5}, {"defaultExt", "tlx"}}).body,
              "");
    EXPECT_EQ(CallText("doesFileExist", "{broken").status, 472);
    EXPECT_EQ(ErrorCode("doesFileExist", {{"path", "/"}}), 50006);
}

TEST_F(FileDialog, AFolderThatCannotBeListedIsAnError)
{
    Start();
    // A missing folder and a file both give 50014.
    EXPECT_EQ(ErrorCode("listFiles", {{"path", (Docs() / "missing").string()}}), 50014);
    EXPECT_EQ(ErrorCode("listFiles", {{"path", (Docs() / "A.TLX").string()}}), 50014);
    EXPECT_EQ(CallText("listFiles", "{broken").status, 472);
    // A superuser reads every folder.
    EXPECT_EQ(ErrorCode("listFiles", {{"path", (Docs() / "locked").string()}}), ::geteuid() == 0 ? 0 : 50014);
}

// A server holds each session below its home folder: nothing outside it is listed, probed or
// named, however the path is written.
class LimitedFileDialog : public FileDialog
{
protected:
    // Adds secret.txt and SECRETDIR beside docs, a link from docs to SECRETDIR and a file link to
    // /etc/passwd, then starts a server with docs as its home folder.
    void SetUp() override
    {
        FileDialog::SetUp();
        const fs::path tree = installation_.Folder() / "tree";
        std::ofstream(tree / "secret.txt") << "s";
        fs::create_directories(tree / "SECRETDIR" / "inside");
        fs::create_directory_symlink(tree / "SECRETDIR", Docs() / "link-out");
        fs::create_symlink("/etc/passwd", Docs() / "passwd-link.tlx");
        // A server reads its configuration in its home folder.
        fs::copy_file(installation_.Folder() / "configuration.txt", Docs() / "configuration.txt");
        StartServer(Docs());
    }
};

TEST_F(LimitedFileDialog, PathsAreTakenBelowTheHomeFolder)
{
    // A relative path is taken below the home folder, which expandedPath shows as "" rather than
    // "/".
    const Json listing = CallJson("listFiles", {{"path", "sub"}});
    EXPECT_EQ(listing["expandedPath"], (Json{"", "sub"}));
    EXPECT_EQ(Names(listing["files"], "name"), (std::set<std::string>{"deeper"}));
    // An empty array names the home folder itself.
    const std::set<std::string> folders = Names(CallJson("listFolders", {{"path", Json::array()}}), "folder");
    EXPECT_EQ(folders.count("sub"), 1u);
    // Links that lead out of the allowed folders are not shown.
    EXPECT_EQ(folders.count("link-out"), 0u);
    // A link whose target lies below the home folder stays listed.
    const std::set<std::string> files = Names(CallJson("listFiles", {{"path", ""}})["files"], "name");
    EXPECT_EQ(files.count("link-to-file.tlx"), 1u);
    EXPECT_EQ(files.count("link-out") + files.count("passwd-link.tlx"), 0u);

    // Two elements give three levels here, with no level of starting places in front, unlike the
    // console program.
    const Json levels = CallJson("expandPath", {{"path", {"sub", "deeper"}}});
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0]["name"], "sub");
    EXPECT_EQ(levels[0]["dir"][levels[0]["cur"].get<int>()]["folder"], "sub");
    EXPECT_EQ(levels[2], (Json{{"dir", Json::array()}}));

    // pathName is relative to the home folder.
    EXPECT_EQ(CallJson("lookupFolder", {{"path", "sub"}, {"folder", "deeper"}}),
              (Json{{"path", {"sub", "deeper"}}, {"folder", "deeper"}, {"pathName", "sub/deeper"}}));
    // An absolute path names a place below the home folder too.
    EXPECT_EQ(
        CallJson("doesFileExist", {{"path", "/sub"}, {"fileName", "x"}, {"defaultExt", "tlx"}})["fileExist"],
        false);
    EXPECT_EQ(CallJson("doesFileExist",
                       {{"path", "/"}, {"fileName", "report"}, {"defaultExt", "tlx"}})["fileExist"],
              true);
}

TEST_F(LimitedFileDialog, EveryOperationRefusesTheTraversalTable)
{
    std::vector<Json> paths;
    // Each traversal tail is tried as it is, without its first character, and cut before its last
    // "/".
    for (const std::string_view tail : kTraversalTails) {
        paths.emplace_back(std::string(tail));
        paths.emplace_back(std::string(tail.substr(1)));
        paths.emplace_back(std::string(tail.substr(0, tail.rfind('/'))));
    }
    for (const char* extra :
         {"..", "../", "../SECRETDIR", "link-out", "link-out/inside", "/etc", "passwd-link.tlx"}) {
        paths.emplace_back(extra);
    }
    paths.push_back(Json{"..", "SECRETDIR"});
    paths.push_back(Json{"sub", "..", "..", ".."});
    // The explicit length keeps the three bytes after the NUL; a plain literal would end at "sub".
    paths.push_back(std::string("sub\0/..", 7));

    for (const Json& path : paths) {
        // Flattens a path: a string as it is, an array with "/" after each element, so {"sub",
        // "..", "..", ".."} gives "sub/../../../".
        std::string text = path.is_string() ? path.get<std::string>() : std::string();
        for (const Json& element : path.is_array() ? path : Json::array()) {
            text += element.get<std::string>() + "/";
        }
        // Cut at the first NUL, so "sub\0/.." becomes "sub", which is not expected to leave.
        text.erase(std::min(text.size(), text.find('\0'))); // a NUL ends the text on its way
        // Only paths that leave the home folder must be refused with 50028; every path, refused or
        // not, must leak nothing.
        const bool leaves = text.find("../") != std::string::npos || text.find("..\\") != std::string::npos ||
                            text.ends_with("..") || text.starts_with("link-out") || text == "passwd-link.tlx";
        for (const char* operation : {"listFiles", "listFolders", "expandPath", "lookupFolder"}) {
            // Every operation gets the same arguments; the folder member names SECRETDIR.
            const Answer answer = Call(operation, {{"path", path}, {"folder", "SECRETDIR"}});
            // These checks hold whatever the status: no answer may name the outside folder, its
            // content or secret.txt.
            EXPECT_EQ(answer.body.find("SECRETDIR"), std::string::npos)
                << operation << " " << path << answer.body;
            EXPECT_EQ(answer.body.find("inside"), std::string::npos) << operation << " " << path;
            EXPECT_EQ(answer.body.find(R"("name":"secret.txt")"), std::string::npos)
                << operation << " " << path;
            if (leaves) {
                EXPECT_EQ(answer.status, 472) << operation << " " << path << answer.body;
                EXPECT_NE(answer.body.find("50028"), std::string::npos) << operation << " " << path;
            }
        }
        // No path and name, a plain name, one leading up, or a bare "passwd", may make a file
        // outside count as existing.
        for (const char* name : {"secret.txt", "../secret.txt", "passwd"}) {
            const Answer answer =
                Call("doesFileExist", {{"path", path}, {"fileName", name}, {"defaultExt", ""}});
            EXPECT_EQ(answer.body.find("\"fileExist\":true"), std::string::npos) << path << " " << name;
        }
    }
    // The guard sees through links that lead out of the home folder.
    EXPECT_EQ(ErrorCode("listFiles", {{"path", "link-out"}}), 50028);
    EXPECT_EQ(ErrorCode("doesFileExist", {{"path", ""}, {"fileName", "passwd-link.tlx"}, {"defaultExt", ""}}),
              50028);
}

} // namespace
