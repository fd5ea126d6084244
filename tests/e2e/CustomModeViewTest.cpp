// The stylesheet view of a message with the real program: a small stylesheet turns the message's
// XML form into a page that the front end serves to its own session only; stylesheets that try to
// write, to reach the network or to come from outside the stylesheet folder are refused.
#include "tests/e2e/EditSession.h"
#include "tests/e2e/RealEngineSession.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace E2e;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string Stylesheet(const std::string& body, const std::string& output = "method=\"html\"",
                       const std::string& prologue = "")
{
    return prologue +
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\""
           " xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
           "<xsl:output " +
           output + "/><xsl:template match=\"/\">" + body + "</xsl:template></xsl:stylesheet>\n";
}

// The message's identifier and how many composite parts the view's XML still holds.
const std::string kPage = "<html><body><h1><xsl:value-of select=\"mtfMessage/@identifier\"/></h1>"
                          "<p>parts <xsl:value-of select=\"count(//comp)\"/></p></body></html>";

class CustomModeView : public RealEngineSession
{
protected:
    fs::path Styles() const { return installation_.Folder() / "styles"; }

    void Configure() override
    {
        installation_.SetConfig(ConfigKeys::TEALDir, Styles().string());
        fs::create_directories(Styles() / "xsl");
        fs::create_directories(installation_.Folder() / "styles-x");
        Write(Styles() / "xsl" / "view.xsl", Stylesheet(kPage));
        Write(installation_.Folder() / "styles-x" / "view.xsl", Stylesheet(kPage));
        fs::create_directory_symlink(installation_.Folder() / "styles-x", Styles() / "link");
    }
    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    // The view files lying in the program's temporary folders (where the session folders are).
    std::vector<fs::path> ViewFiles() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(installation_.Folder() / "tmp")) {
            if (entry.path().filename().string().starts_with("index.")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
    Answer View(const std::string& address, const std::string& session)
    {
        return Get(port_, "/" + address + "?" + session);
    }
    // {"code","cause"} of an error answer.
    Json Error(const std::string& function, const Json& arguments)
    {
        const Answer answer = Call(function, arguments);
        if (answer.status != 472) {
            return {{"status", answer.status}, {"body", answer.body}};
        }
        const Json error = Json::parse(answer.body);
        return {{"code", error["errorCode"]}, {"cause", error["cause"]}};
    }
    static Json Refused(int code, const std::string& cause) { return {{"code", code}, {"cause", cause}}; }
};

TEST_F(CustomModeView, TheViewIsWrittenInTheSessionFolderAndServedToThatSessionOnly)
{
    EXPECT_EQ(Error("applyXsl", {{"path", "xsl/view.xsl"}}), Refused(50021, ""));
    OpenSample("opgen-valid.txt");
    EXPECT_EQ(Call("getCustomModeView", Json::object()).body, "");
    EXPECT_EQ(CallText("applyXsl", "{").body, "");
    EXPECT_EQ(Call("applyXsl", Json::object()).body, "");

    Write(Styles() / "xsl" / "plain.xsl", Stylesheet("<v/>", "method=\"xml\""));
    Write(Styles() / "xsl" / "encoded.xsl", Stylesheet("<v/>", "method=\"xml\" encoding=\"UTF-8\""));
    const struct
    {
        const char* path;
        const char* address;
        const char* shown;
    } cases[] = {
        {"xsl/view.xsl", "zul/custom/xsl/index.htm", "<h1>OPGEN</h1>"},
        {"xsl\\view.xsl", "zul/custom/xsl/index.htm", "<h1>OPGEN</h1>"},
        {"xsl/encoded.xsl", "zul/custom/xsl/index.htm", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
        {"xsl/plain.xsl", "zul/custom/xsl/index.xml", "<?xml version=\"1.0\"?>\n<v/>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallJson("applyXsl", {{"path", c.path}}), Json({{"message", c.address}})) << c.path;
        const Answer shown = View(c.address, session_);
        EXPECT_EQ(shown.status, 200) << c.path;
        EXPECT_NE(shown.body.find(c.shown), std::string::npos) << c.path << ": " << shown.body;
        EXPECT_EQ(ViewFiles().size(), 1U) << c.path; // one view per session, none beside the stylesheet
    }
    EXPECT_FALSE(fs::exists(Styles() / "xsl" / "index.htm"));
    EXPECT_FALSE(fs::exists(Styles() / "xsl" / "index.xml"));

    // Another session has no view of its own and never sees this one.
    EXPECT_EQ(View("zul/custom/xsl/index.xml", NewSession()).status, 404);

    // Cleaning up removes the file and keeps the stylesheet: the view comes back on request.
    EXPECT_EQ(Call("cleanUpCustomMode", Json::object()).body, "");
    EXPECT_TRUE(ViewFiles().empty());
    EXPECT_EQ(View("zul/custom/xsl/index.xml", session_).status, 404);
    EXPECT_EQ(Call("cleanUpCustomMode", Json::object()).body, "");
    EXPECT_EQ(CallJson("getCustomModeView", Json::object()), Json({{"message", "zul/custom/xsl/index.xml"}}));
    EXPECT_EQ(ViewFiles().size(), 1U);
}

TEST_F(CustomModeView, TheViewCollapsesCompositesOnACopySoTheDocumentAndUndoKeepThem)
{
    OpenSample("opgen-valid.txt");
    const Json tree = CallJson("getMessageTree", {{"recurse", true}});
    Json dtg = PathWhere(tree["message"], [](const Json& n) { return n.value("setId", "") == "POSIT"; });
    dtg.push_back((*NodeAt(tree["message"], dtg))["children"][1]["id"]);
    const Json expanded = CallJson("expandCompositeField", {{"path", dtg}});
    ASSERT_TRUE(expanded.contains("message")) << expanded.dump();
    dtg.back() = expanded["message"][0]["id"];

    const Json view = CallJson("applyXsl", {{"path", "xsl/view.xsl"}});
    EXPECT_NE(View(view["message"], session_).body.find("<p>parts 0</p>"), std::string::npos);
    // The expanded composite is still the document's: it collapses, and both edits undo.
    EXPECT_TRUE(CallJson("collapseCompositeField", {{"path", dtg}}).contains("message"));
    EXPECT_EQ(CallJson("undo", Json::object())["command"], "replaceElement");
    EXPECT_EQ(CallJson("undo", Json::object())["command"], "replaceElement");
}

TEST_F(CustomModeView, StylesheetsThatWriteOrReachTheNetworkAreRefusedAndLeaveNothing)
{
    const LoopbackListener network;
    const std::string url = "http://127.0.0.1:" + std::to_string(network.Port()) + "/x.xml";
    const fs::path written = installation_.Folder() / "written.txt";
    const std::string entity = "<!DOCTYPE x [<!ENTITY e SYSTEM \"" + url + "\">]>\n";
    Write(Styles() / "feed.xml", entity + "<x>&e;</x>");
    Write(Styles() / "broken.xsl", "<xsl:stylesheet");
    Write(Styles() / "entity.xsl", Stylesheet("<p>&e;</p>", "method=\"html\"", entity));
    Write(Styles() / "fetch.xsl", Stylesheet("<p><xsl:value-of select=\"document('" + url + "')\"/></p>"));
    Write(Styles() / "feed.xsl", Stylesheet("<p><xsl:value-of select=\"document('feed.xml')\"/></p>"));
    Write(Styles() / "write.xsl",
          Stylesheet("<xsl:document href=\"" + written.string() + "\" method=\"text\">x</xsl:document><p/>"));
    Write(Styles() / "exsl.xsl",
          Stylesheet("<exsl:document href=\"" + (written.parent_path() / "new" / "w.txt").string() +
                     "\" method=\"text\">x</exsl:document><p/>"));
    OpenSample("opgen-valid.txt");

    const struct
    {
        const char* path;
        Json refused;
    } cases[] = {
        {"missing.xsl", Refused(50008, "missing.xsl")}, {"xsl", Refused(50008, "xsl")},
        {"broken.xsl", Refused(50022, "broken.xsl")},   {"entity.xsl", Refused(50022, "entity.xsl")},
        {"fetch.xsl", Refused(50023, "fetch.xsl")},     {"feed.xsl", Refused(50023, "feed.xsl")},
        {"write.xsl", Refused(50023, "write.xsl")},     {"exsl.xsl", Refused(50023, "exsl.xsl")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Error("applyXsl", {{"path", c.path}}), c.refused) << c.path;
    }
    EXPECT_FALSE(network.Pending(0ms));
    EXPECT_FALSE(fs::exists(written));
    EXPECT_FALSE(fs::exists(written.parent_path() / "new"));
    EXPECT_TRUE(ViewFiles().empty());
}

// A server run: stylesheets come from the stylesheet folder only, compared by whole path
// components after links are resolved.
class CustomModeViewServer : public CustomModeView
{
protected:
    std::vector<std::string> ProgramWords() override
    {
        std::vector<std::string> words = ServerRunWords();
        // The home folder becomes the program's current folder, where it finds its configuration.
        fs::copy_file(installation_.Folder() / "configuration.txt",
                      installation_.Folder() / "home" / "configuration.txt");
        return words;
    }
};

TEST_F(CustomModeViewServer, StylesheetsOutsideTheFolderAreRefused)
{
    OpenSample("opgen-valid.txt");
    const std::string sibling = (installation_.Folder() / "styles-x" / "view.xsl").string();
    for (const std::string& path :
         {std::string("../styles-x/view.xsl"), sibling, std::string("link/view.xsl")}) {
        EXPECT_EQ(Error("applyXsl", {{"path", path}}), Refused(50014, "view.xsl")) << path;
    }
    EXPECT_TRUE(ViewFiles().empty());
    const std::string inside = (Styles() / "xsl" / "view.xsl").string();
    for (const std::string& path : {std::string("xsl/view.xsl"), inside}) {
        const Json view = CallJson("applyXsl", {{"path", path}});
        EXPECT_EQ(View(view.value("message", ""), session_).status, 200) << path;
    }
}

} // namespace
