// The file requests: paths built from URL components never leave their root, and each handler
// answers its statuses.
#include "WebServer/Http/FileRequests.h"

#include "WebServer/Common/HttpException.h"
#include "WebServer/Common/TextHelpers.h"
#include "WebServer/Http/RequestPath.h"
#include "WebServer/Http/SessionFileVerbs.h"
#include "WebServer/RunModes/ProcessSettings.h"
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/config/ConfigLoader.h"
#include "base/config/FolderSettings.h"
#include "base/log/SystemLog.h"
#include "tests/support/ScratchFolder.h"

#include <dlib/server/server_http.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

using SystemLog::syslog_set_path;
using TealConfig::LoadConfiguration;
using TealConfig::SetConfigString;
using TealConfig::UnloadConfiguration;
using TealProxy::GetDocumentRoot;
using TealProxy::JoinPath;
using TealProxy::SetDocumentRoot;
using TealProxy::SplitPath;
using TealProxy::UrlDecode;

namespace {

namespace fs = std::filesystem;
using namespace TealProxy::HttpServer;

// Used only in failure messages, so a failing case shows which components were judged.
std::string Joined(const std::vector<std::string>& components)
{
    std::string text;
    JoinPath(text, components);
    return text;
}

// Each row pairs a root and its components with whether `IsPathBelowRoot` must accept them.
// Rejected rows cover ".", "..", empty components (a leading one included), NUL, newline and DEL,
// an empty root, and no components at all. "..." is accepted, as is a root with or without a
// trailing slash, or "/".
TEST(RequestPath, RefusesEveryComponentThatCouldLeaveTheRoot)
{
    struct Case
    {
        std::string root;
        std::vector<std::string> components;
        bool accepted;
    };
    // The length is given so the string keeps all three bytes; built from the literal alone, it
    // would stop at the NUL and hold only "a".
    const std::string nul("a\0b", 3);
    const Case cases[] = {
        {"/srv/root", {"a", "b.html"}, true},
        {"/srv/root/", {"b.html"}, true},
        {"/", {"etc", "hosts"}, true},
        {"/srv/root", {"..", "etc", "passwd"}, false},
        {"/srv/root", {"a", "..", "..", "x"}, false},
        {"/srv/root", {"a", ".", "x"}, false},
        {"/srv/root", {"", "etc", "passwd"}, false},
        {"/srv/root", {"a", ""}, false},
        {"/srv/root", {nul}, false},
        {"/srv/root", {"a\nb"}, false},
        {"/srv/root", {"a\x7f"}, false},
        {"", {"etc", "passwd"}, false},
        {"/srv/root", {}, false},
        {"/srv/root", {"...", "x"}, true},
    };
    // `EXPECT_EQ` instead of `ASSERT_EQ`, so every row runs and each failure names its row.
    for (const Case& c : cases) {
        EXPECT_EQ(IsPathBelowRoot(c.root, c.components), c.accepted) << c.root << " " << Joined(c.components);
    }
}

// Each test gets a scratch folder holding root/ and a sibling secret/key.txt. Going one level
// above root therefore reaches a real file with known content.
class FileRequests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = TestSupport::MakeScratchFolder("teal-filerequests");
        fs::create_directories(Root() / "img");
        fs::create_directories(folder_ / "secret");
        Write(Root() / "forms.html", "<html>start</html>");
        Write(Root() / "img" / "logo.png", "PNG");
        // Lies outside `Root()`, reachable only by "../secret/key.txt" from it, which is what the
        // traversal table aims at.
        Write(folder_ / "secret" / "key.txt", "SECRET");
        // The document root and the temporary folder are process-wide. They are saved here and put
        // back in `TearDown` so other tests see their own values.
        previousRoot_ = GetDocumentRoot();
        SetDocumentRoot(Root().string());
        previousTemporary_ = TealProxy::ProcessSettings::temporaryFolder;
        // Session file requests resolve beneath `temporaryFolder`, so pointing it at `Root()` lets
        // "KEY/package.cpk" written there be served, and makes the traversal table hit the same
        // secret file.
        TealProxy::ProcessSettings::temporaryFolder = Root();
    }
    void TearDown() override
    {
        SetDocumentRoot(previousRoot_);
        TealProxy::ProcessSettings::temporaryFolder = previousTemporary_;
        // Removed only after the settings that pointed into it are restored.
        fs::remove_all(folder_);
    }

    // The `ofstream` is a temporary, closed at the end of the statement, so the text is on disk
    // before any handler reads it.
    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    fs::path Root() const { return folder_ / "root"; }

    // Runs a handler on the URL path; the status and the body (or the error text).
    template <typename Handler>
    static std::pair<int, std::string> Run(const std::string& path, Handler handler)
    {
        // Decoding comes before splitting, so encoded separators such as %2f become real
        // separators that `SplitPath` then divides on, as in the traversal table.
        std::string decoded = path;
        UrlDecode(decoded);
        const std::vector<std::string> components = SplitPath(decoded);
        dlib::incoming_things request("127.0.0.1", "127.0.0.1", 40000, 8181);
        dlib::outgoing_things response;
        std::ostringstream out;
        try {
            handler(out, components, request, response);
        } catch (const HttpExceptImpl& error) {
            return {error.status(), error.what()};
        }
        // On success the status is whatever the handler left in `http_return`.
        return {response.http_return, out.str()};
    }

    fs::path folder_;
    std::string previousRoot_;
    fs::path previousTemporary_;
};

TEST_F(FileRequests, StaticFilesComeFromTheDocumentRootWithTheirContentType)
{
    dlib::incoming_things request("127.0.0.1", "127.0.0.1", 40000, 8181);
    dlib::outgoing_things response;
    std::ostringstream out;
    FileRequest(out, {"", "img", "logo.png"}, request, response);
    EXPECT_EQ(out.str(), "PNG");
    // The content type follows the .png extension of the file served.
    EXPECT_EQ(response.headers["Content-Type"], "image/png");
}

TEST_F(FileRequests, AMissingFaviconAtTheTopIsAnEmptyAnswerAnyOtherMissingFileIs404)
{
    auto fileRequest = [](std::ostream& out, const std::vector<std::string>& components,
                          const dlib::incoming_things& request, dlib::outgoing_things& response) {
        FileRequest(out, components, request, response);
    };
    // Only a favicon at the top answers 200 with an empty body when missing. The same name one
    // folder down, and the bare "/", answer 404.
    EXPECT_EQ(Run("/favicon.ico", fileRequest), (std::pair<int, std::string>{200, ""}));
    EXPECT_EQ(Run("/img/favicon.ico", fileRequest),
              (std::pair<int, std::string>{404, "Error(404) Not Found"}));
    EXPECT_EQ(Run("/", fileRequest), (std::pair<int, std::string>{404, "Error(404) Not Found"}));
}

// Rows are raw "..", percent-encoded dots, slashes and backslashes, empty components from doubled
// slashes, and a NUL after "forms.html". forms.html exists, so that row must not be served either.
// Every row must give 404 from both handlers.
TEST_F(FileRequests, TraversalNeverServesAByteFromOutsideTheRoot)
{
    // The same table against the static root and the temporary folder (cpk): both have
    // "../secret/key.txt" next to them.
    const char* paths[] = {
        "/../secret/key.txt",         "/%2e%2e/secret/key.txt",    "/..%2fsecret%2fkey.txt",
        "/%5c..%5csecret/key.txt",    "/img/../../secret/key.txt", "//",
        "/img//../../secret/key.txt", "/forms.html%00.png",
    };
    auto fileRequest = [](std::ostream& out, const std::vector<std::string>& components,
                          const dlib::incoming_things& request, dlib::outgoing_things& response) {
        FileRequest(out, components, request, response);
    };
    auto cpkRequest = [](std::ostream& out, const std::vector<std::string>& components,
                         const dlib::incoming_things& request, dlib::outgoing_things& response) {
        SessionFileRequest(out, components, 1, request, response, "download");
    };
    for (const char* path : paths) {
        EXPECT_EQ(Run(path, fileRequest).first, 404) << path;
        EXPECT_EQ(Run(path, cpkRequest).first, 404) << path;
    }
}

// Only the exact query "download" adds Content-Disposition; "download=1" and an empty query do
// not. The body and content type stay the same in all three.
TEST_F(FileRequests, SessionFilesAreAttachmentsOnlyForTheExactQueryDownload)
{
    fs::create_directories(Root() / "KEY");
    Write(Root() / "KEY" / "package.cpk", "CPK");
    for (const auto& [query, attachment] :
         std::vector<std::pair<std::string, bool>>{{"download", true}, {"download=1", false}, {"", false}}) {
        dlib::incoming_things request("127.0.0.1", "127.0.0.1", 40000, 8181);
        dlib::outgoing_things response;
        std::ostringstream out;
        // "zul", "cpk", "KEY", "package.cpk" reaches the file written at 177 under `Root()`, the
        // temporary folder set in `SetUp`.
        SessionFileRequest(out, {"", "zul", "cpk", "KEY", "package.cpk"}, 3, request, response, query);
        EXPECT_EQ(out.str(), "CPK");
        EXPECT_EQ(response.headers["Content-Type"], "application/octet-stream");
        EXPECT_EQ(response.headers.count("Content-Disposition") == 1, attachment) << query;
    }
}

// Adds a loaded configuration to the base fixture, with `TEALDir` pointed at folder/custom, and
// restores `limitedFileAccess` afterwards.
class CustomFiles : public FileRequests
{
protected:
    void SetUp() override
    {
        FileRequests::SetUp();
        syslog_set_path((folder_ / "teal.syslog").string());
        std::ofstream(folder_ / "configuration.txt")
            << "DLL: libtealconfig.so\nOptions: Shared=" << (folder_ / "shared").string()
            << ";Personal=" << (folder_ / "personal").string() << "\n";
        // Unloaded first so no earlier configuration stays loaded beneath the one written here.
        UnloadConfiguration();
        LoadConfiguration((folder_ / "configuration.txt").string());
        fs::create_directories(folder_ / "custom");
        Write(folder_ / "custom" / "view.htm", "VIEW");
        // If the key cannot be set, the fixture stops before the test runs against the wrong
        // folder.
        ASSERT_TRUE(SetConfigString(ConfigKeys::TEALDir, (folder_ / "custom").string()));
        previousLimited_ = TealProxy::ProcessSettings::limitedFileAccess;
    }
    void TearDown() override
    {
        // Teardown runs in reverse order of `SetUp`: the setting, then the configuration, then the
        // folder.
        TealProxy::ProcessSettings::limitedFileAccess = previousLimited_;
        UnloadConfiguration();
        FileRequests::TearDown();
    }

    // Like `Run`, but the peer address is chosen, since the custom folder's answer to absolute
    // paths depends on it.
    std::pair<int, std::string> Custom(const std::string& path, const std::string& peer) const
    {
        std::string decoded = path;
        UrlDecode(decoded);
        dlib::incoming_things request(peer, "127.0.0.1", 40000, 8181);
        dlib::outgoing_things response;
        std::ostringstream out;
        try {
            CustomFileRequest(out, SplitPath(decoded), 3, request, response);
        } catch (const HttpExceptImpl& error) {
            return {error.status(), error.what()};
        }
        return {response.http_return, out.str()};
    }

    bool previousLimited_ = true;
};

TEST_F(CustomFiles, ServesBelowTheCustomFolder)
{
    // A non-loopback peer is served below the custom folder, while ".." leaving it is refused even
    // from loopback.
    EXPECT_EQ(Custom("/zul/custom/view.htm", "10.1.2.3"), (std::pair<int, std::string>{200, "VIEW"}));
    EXPECT_EQ(Custom("/zul/custom/../secret/key.txt", "127.0.0.1").first, 404);
    EXPECT_EQ(Custom("/zul/custom/%2e%2e%2fsecret%2fkey.txt", "127.0.0.1").first, 404);
}

TEST_F(CustomFiles, AbsolutePathsOnlyForLoopbackPeersWithoutLimitedAccess)
{
    const std::string absolute = "/zul/custom/" + (folder_ / "secret" / "key.txt").string();
    TealProxy::ProcessSettings::limitedFileAccess = false;
    EXPECT_EQ(Custom(absolute, "127.0.0.1"), (std::pair<int, std::string>{200, "SECRET"}));
    EXPECT_EQ(Custom(absolute, "192.168.7.9").first, 404);
    EXPECT_EQ(
        Custom("/zul/custom/" + (folder_ / "custom" / ".." / "secret" / "key.txt").string(), "127.0.0.1")
            .first,
        404);
    TealProxy::ProcessSettings::limitedFileAccess = true;
    EXPECT_EQ(Custom(absolute, "127.0.0.1").first, 404);
}

} // namespace

// Every descriptor the process may open taken while it lives (the lowest free one taken, and the
// soft limit lowered to it), so that the next open fails with EMFILE.
class AllDescriptorsTaken
{
public:
    // Duplicates descriptor 0 onto the lowest free number, then sets the soft limit to that number
    // plus one. For example, with 0–9 open, `taken_` is 10 and `rlim_cur` 11, so every allowed
    // number is in use. The hard limit is copied unchanged.
    AllDescriptorsTaken()
    {
        ::getrlimit(RLIMIT_NOFILE, &previous_);
        taken_ = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
        rlimit lowered = previous_;
        lowered.rlim_cur = static_cast<rlim_t>(taken_) + 1;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~AllDescriptorsTaken()
    {
        ::close(taken_);
        ::setrlimit(RLIMIT_NOFILE, &previous_);
    }
    // Not copyable, so the descriptor is closed and the limit restored exactly once.
    AllDescriptorsTaken(const AllDescriptorsTaken&) = delete;
    AllDescriptorsTaken& operator=(const AllDescriptorsTaken&) = delete;

private:
    rlimit previous_{};
    int taken_ = -1;
};

// A file that is there but cannot be opened for want of descriptors answers 503 on every road that
// serves files, so that the browser tries again; a missing one stays 404. (Each road is taken
// with descriptors free first, and its outcome checked once they are free again: the sanitizer's
// checks of a type they meet the first time need descriptors of their own.)
TEST_F(CustomFiles, AFileThatCannotBeOpenedForWantOfDescriptorsIs503NotMissing)
{
    fs::create_directories(Root() / "KEY");
    Write(Root() / "KEY" / "package.cpk", "CPK");
    Write(Root() / "index.htm", "INDEX");
    Write(Root() / "translate.en.xml", "<texts/>");
    fs::create_directories(folder_ / "data" / "help");
    Write(folder_ / "data" / "help" / "page.htm", "HELP");
    // Help pages resolve under `TEALData`, so "help/page.htm" reaches the file written at 292.
    ASSERT_TRUE(SetConfigString(ConfigKeys::TEALData, (folder_ / "data").string()));
    using Road = std::function<std::pair<int, std::string>(const std::string& name)>;
    // Wraps a four-argument handler as a `Road` taking a bare name, sending "/" plus the name
    // through `Run`'s decoding and splitting.
    const auto run = [](auto handler) {
        return [handler](const std::string& name) {
            return Run("/" + name,
                       [&](std::ostream& out, const std::vector<std::string>& components,
                           const dlib::incoming_things& request,
                           dlib::outgoing_things& response) { handler(out, components, request, response); });
        };
    };
    // `roads` and `files` are matched by index, so their order must stay the same.
    const std::pair<const char*, Road> roads[] = {
        {"the document root", run([](std::ostream& out, const std::vector<std::string>& components,
                                     const dlib::incoming_things& request, dlib::outgoing_things& response) {
             FileRequest(out, components, request, response);
         })},
        {"a session's file", run([](std::ostream& out, const std::vector<std::string>& components,
                                    const dlib::incoming_things& request, dlib::outgoing_things& response) {
             SessionFileRequest(out, components, 1, request, response, "");
         })},
        {"a custom view",
         run([this](std::ostream& out, const std::vector<std::string>& components,
                    const dlib::incoming_things& /*request*/, dlib::outgoing_things& response) {
             // Only the last component is passed, as the view's name under `Root()`.
             CustomModeViewRequest(out, Root().string(), components.back(), response);
         })},
        {"the custom folder",
         [this](const std::string& name) { return Custom("/zul/custom/" + name, "10.1.2.3"); }},
        // A help page that is not there goes to the engine's placeholder page.
        {"a help page", run([](std::ostream& out, const std::vector<std::string>& components,
                               const dlib::incoming_things& /*request*/, dlib::outgoing_things& response) {
             // A false return means the page is missing; turning it into a 404 lets this road be
             // checked like the others.
             if (!ServeHelpFile(out, components, 1, response)) {
                 throw HttpExceptImpl("test", 0, "placeholder", false, 404, "Not Found", "");
             }
         })},
        // The name is the browser's language list.
        {"the interface texts",
         run([](std::ostream& out, const std::vector<std::string>& components,
                const dlib::incoming_things& /*request*/,
                dlib::outgoing_things& response) { ServeTranslation(components.back(), out, response); })},
    };
    const std::pair<const char*, const char*> files[] = {
        {"the document root", "forms.html"}, {"a session's file", "KEY/package.cpk"},
        {"a custom view", "index.htm"},      {"the custom folder", "view.htm"},
        {"a help page", "help/page.htm"},    {"the interface texts", "en"}};
    // For each road: a missing name gives 404, the real one 200 with descriptors free, then the
    // real one again with none free.
    for (std::size_t r = 0; r < std::size(roads); ++r) {
        const auto& [what, road] = roads[r];
        const std::string name = files[r].second;
        EXPECT_EQ(road("missing.htm").first, 404) << what;
        EXPECT_EQ(road(name).first, 200) << what;
        // Declared outside the block so the answer outlives the descriptors being taken.
        std::pair<int, std::string> refused;
        {
            const AllDescriptorsTaken taken;
            refused = road(name);
        }
        const auto& [status, text] = refused;
        EXPECT_EQ(status, 503) << what;
        // The 503's text must name open files or memory, not only carry the status.
        EXPECT_NE(text.find("open files or memory"), std::string::npos) << what << ": " << text;
    }
}
