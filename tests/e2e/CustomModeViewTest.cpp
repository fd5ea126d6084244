// The stylesheet view of a message with the real program: a small stylesheet turns the message's
// XML form into a page that the front end serves to its own session only; stylesheets that try to
// write, to reach the network, to read outside their folder or to come from outside the stylesheet
// folder are refused; a view that runs away (building a large message's XML, a stylesheet, one
// library call inside it) stops at its own time limit with the document kept; what libxml2 and
// libxslt say reaches the log escaped.
#include "base/text/PercentEncode.h"
#include "tests/e2e/EditSession.h"
#include "tests/e2e/RealEngineSession.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using TextConversion::percentEncode;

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

    // The view files lying in the program's temporary folders (where the session folders are),
    // and the temporaries of views being made.
    std::vector<fs::path> ViewFiles() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(installation_.Folder() / "tmp")) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("index.") || name.starts_with(".view.")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
    Answer View(const std::string& address, const std::string& session)
    {
        return Get(port_, "/" + percentEncode(address) + "?" + session);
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
    EXPECT_EQ(Error("applyXsl", {{"path", "xsl/view.xsl"}}), Refused(50022, "no message is open"));
    OpenSample("opgen-valid.txt");
    EXPECT_EQ(Call("getCustomModeView", Json::object()).body, "");
    EXPECT_EQ(CallText("applyXsl", "{").status, 472); // not JSON: refused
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

TEST_F(CustomModeView, IncludesImportsAndDocumentsOfTheStylesheetFolderWorkUnderAnyName)
{
    // A folder name with a blank and a non-ASCII letter, a subfolder for the import.
    const fs::path folder = Styles() / "my views \xc3\xa9";
    fs::create_directories(folder / "base");
    Write(folder / "base" / "imported.xsl",
          "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
          "<xsl:template name=\"imported\"><i>imported</i></xsl:template></xsl:stylesheet>");
    Write(folder / "parts.xsl",
          "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
          "<xsl:template name=\"included\"><b>included</b></xsl:template></xsl:stylesheet>");
    Write(folder / "data.xml", "<d>neighbour data</d>");
    Write(folder / "view.xsl",
          "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
          "<xsl:import href=\"base/imported.xsl\"/><xsl:include href=\"parts.xsl\"/>"
          "<xsl:output method=\"html\"/><xsl:template match=\"/\"><html><body>"
          "<h1><xsl:value-of select=\"mtfMessage/@identifier\"/></h1>"
          "<xsl:call-template name=\"imported\"/><xsl:call-template name=\"included\"/>"
          "<p><xsl:value-of select=\"document('data.xml')/d\"/></p></body></html>"
          "</xsl:template></xsl:stylesheet>");
    OpenSample("opgen-valid.txt");

    for (const std::string& path :
         {std::string("my views \xc3\xa9/view.xsl"), (folder / "view.xsl").string()}) {
        const Answer answer = Call("applyXsl", {{"path", path}});
        ASSERT_EQ(answer.status, 200) << path << ": " << answer.body;
        const std::string shown = View(Json::parse(answer.body).value("message", ""), session_).body;
        for (const char* part :
             {"<h1>OPGEN</h1>", "<i>imported</i>", "<b>included</b>", "<p>neighbour data</p>"}) {
            EXPECT_NE(shown.find(part), std::string::npos) << path << ": " << part << " in " << shown;
        }
    }
}

TEST_F(CustomModeView, LibraryMessagesReachTheLogEscaped)
{
    // xsl:message text is the stylesheet's: a line end in it must not start a line of its own.
    const std::string forged = "2026-01-01T00:00:00 5.7.1.0-62 Server(1): forged line";
    Write(Styles() / "message.xsl", Stylesheet("<xsl:message>note&#10;" + forged + "</xsl:message><p/>"));
    OpenSample("opgen-valid.txt");
    EXPECT_EQ(Call("applyXsl", {{"path", "message.xsl"}}).status, 200);

    const std::string log = installation_.Log();
    EXPECT_NE(log.find("note\\n" + forged), std::string::npos) << log;
    EXPECT_EQ(log.find("\n" + forged), std::string::npos) << log;
}

// A run whose engine time-out is short: the stylesheet's own limit must end the whole view (the
// message's XML built, the stylesheet run) first, and the session keep its document and undo.
class CustomModeViewTimeLimit : public CustomModeView
{
protected:
    void Configure() override
    {
        CustomModeView::Configure();
        installation_.SetConfig(ConfigKeys::EngineTimeout, EngineSeconds());
        installation_.SetConfig(ConfigKeys::XslTimeLimit, 1);
    }
    virtual int EngineSeconds() const { return 10; }

    // How many views the log says were stopped at the time limit.
    std::size_t StopsLogged() const { return installation_.LogCount("stopped at its time limit"); }

    // Each stylesheet ends with the limit's error, logged once, and the document is as it was; then
    // undo takes back the edit made before the views, and a small view is still made.
    void ExpectStoppedKeepingTheDocument(const std::vector<std::string>& names, const std::string& beforeEdit)
    {
        const std::string edited = Download();
        ASSERT_NE(edited, beforeEdit);
        for (const std::string& name : names) {
            const std::size_t before = StopsLogged();
            EXPECT_EQ(Error("applyXsl", {{"path", name}}), Refused(50023, name));
            EXPECT_EQ(StopsLogged(), before + 1) << name;
            EXPECT_TRUE(Download() == edited) << name;
        }
        EXPECT_TRUE(ViewFiles().empty());
        EXPECT_EQ(Identifier(), "OPGEN");
        EXPECT_EQ(CallJson("undo", Json::object())["command"], "replaceAll");
        EXPECT_TRUE(Download() == beforeEdit);
    }
    // The edit the views' failures must leave, for undo to take back.
    void EditAField()
    {
        const Answer edited =
            Call("replaceAll", {{"replaceWhat", "LANTERN"}, {"replaceWith", "LAMP"}, {"replace", true}});
        ASSERT_EQ(edited.status, 200) << edited.body;
    }
};

TEST_F(CustomModeViewTimeLimit, ARunawayStylesheetEndsWithItsErrorAndTheSessionKeepsItsDocument)
{
    // Two recursive calls per level: 2^60 template calls, at a depth of 60 only.
    std::string loop =
        Stylesheet("<xsl:call-template name=\"twice\"><xsl:with-param name=\"n\" select=\"60\"/>"
                   "</xsl:call-template>");
    loop.insert(
        loop.rfind("</xsl:stylesheet>"),
        "<xsl:template name=\"twice\"><xsl:param name=\"n\"/><xsl:if test=\"$n &gt; 0\">"
        "<xsl:call-template name=\"twice\"><xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template>"
        "<xsl:call-template name=\"twice\"><xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template>"
        "</xsl:if></xsl:template>");
    Write(Styles() / "loop.xsl", loop);
    // One expression whose work grows with the sixth power of the message's elements: no template,
    // call or instruction of the stylesheet runs while it is evaluated.
    std::string nested = "count(//*)";
    for (int level = 0; level < 5; ++level) {
        nested = "count(//*[" + nested + " &gt; 0])";
    }
    Write(Styles() / "expression.xsl", Stylesheet("<p><xsl:value-of select=\"" + nested + "\"/></p>"));
    // The document exists only in the session: it must survive the stopped transformation.
    OpenSample("opgen-valid.txt");
    const std::vector<std::string> values = TreeValues();
    for (const char* name : {"loop.xsl", "expression.xsl"}) {
        const std::size_t before = StopsLogged();
        EXPECT_EQ(Error("applyXsl", {{"path", name}}), Refused(50023, name));
        EXPECT_EQ(StopsLogged(), before + 1) << name;
        EXPECT_EQ(Identifier(), "OPGEN") << name;
        EXPECT_EQ(TreeValues(), values) << name;
    }
    const Json view = CallJson("applyXsl", {{"path", "xsl/view.xsl"}});
    EXPECT_EQ(View(view.value("message", ""), session_).status, 200);
}

// Work inside one call of the libraries, which no instruction of the stylesheet interrupts: the
// duplicate check of a union, the comparisons of a sort (Shell's sort at its worst: the larger
// half of the keys in the even places) and the index of a key whose value for each node counts
// the nodes before it, each quadratic in the 2^17 elements of a neighbour document.
TEST_F(CustomModeViewTimeLimit, OneLibraryCallPastTheLimitEndsAtItToo)
{
    std::string data = "<d>";
    for (int i = 0; i < (1 << 17); ++i) {
        data += "<e v=\"" + std::to_string(i % 7) + "\"/>";
    }
    Write(Styles() / "data.xml", data + "</d>");
    const std::string all = "document('data.xml')//e";
    Write(Styles() / "union.xsl",
          Stylesheet("<p><xsl:value-of select=\"count(" + all + " | document('data.xml')/d/e)\"/></p>"));
    Write(
        Styles() / "sort.xsl",
        Stylesheet("<xsl:for-each select=\"" + all +
                   "\"><xsl:sort select=\"(position() mod 2) * 1000000 + position()\" data-type=\"number\"/>"
                   "<xsl:if test=\"position() = 1\"><p/></xsl:if></xsl:for-each>"));
    std::string keyed = Stylesheet("<xsl:for-each select=\"document('data.xml')\">"
                                   "<p><xsl:value-of select=\"count(key('k', '1'))\"/></p></xsl:for-each>");
    keyed.insert(keyed.rfind("</xsl:stylesheet>"),
                 "<xsl:key name=\"k\" match=\"e\" use=\"count(preceding-sibling::e) mod 2\"/>");
    Write(Styles() / "key.xsl", keyed);

    OpenSample("opgen-valid.txt");
    const std::string opened = Download();
    EditAField();
    ExpectStoppedKeepingTheDocument({"union.xsl", "sort.xsl", "key.xsl"}, opened);
    const Json view = CallJson("applyXsl", {{"path", "xsl/view.xsl"}});
    EXPECT_EQ(View(view.value("message", ""), session_).status, 200);
}

// The sample with its unit and position sets repeated until the text holds about `bytes`.
std::string LargeOpgen(std::size_t bytes)
{
    const std::string sample = SampleText("opgen-valid.txt");
    const std::string pair = "UNIT/FFG HALCYON/FFG//\nPOSIT/5412N00315W/171200ZMAR2026/095/012//\n";
    const std::size_t at = sample.find("UNIT/");
    std::string repeated;
    repeated.reserve(bytes);
    while (sample.size() + repeated.size() < bytes) {
        repeated += pair;
    }
    return sample.substr(0, at) + repeated + sample.substr(at);
}

// A large message: opening it takes longer than the short engine time-out above.
class CustomModeViewLargeMessage : public CustomModeViewTimeLimit
{
protected:
    int EngineSeconds() const override { return 120; }
};

// Building the view's input of a large message counts against the limit too: a trivial stylesheet
// ends at it, as does the union of the message's own sets.
TEST_F(CustomModeViewLargeMessage, TheViewOfALargeMessageEndsAtTheLimit)
{
    Write(Styles() / "trivial.xsl", Stylesheet("<p/>"));
    Write(Styles() / "sets.xsl",
          Stylesheet("<xsl:for-each select=\"//set[@key='UNIT'] | //set[@key='POSIT']\">"
                     "<p/></xsl:for-each>"));
    const Json opened = OpenUpload("large.txt", LargeOpgen(std::size_t{3} << 20U));
    ASSERT_FALSE(opened.contains("unableToParseMessage")) << opened.dump().substr(0, 300);
    const std::string text = Download();
    EditAField();
    ExpectStoppedKeepingTheDocument({"trivial.xsl", "sets.xsl"}, text);
}

// A server run: stylesheets come from the stylesheet folder only, compared by whole path
// components after links are resolved.
class CustomModeViewServer : public CustomModeView
{
protected:
    void Configure() override
    {
        CustomModeView::Configure();
        // Where it lies by default: inside the editor data folder, beside the stylesheets.
        installation_.SetConfig(ConfigKeys::AutoRecoverPath, (Styles() / "autorecover").string());
    }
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

// Every session's unsaved copy lies in the auto-recover folder: a browser's stylesheet path neither
// reads one nor learns whether one is there.
TEST_F(CustomModeViewServer, TheAutoRecoverFolderIsNoStylesheetFolder)
{
    OpenSample("opgen-valid.txt");
    fs::create_directories(Styles() / "autorecover");
    Write(Styles() / "autorecover" / "OPGEN(1).xml", Stylesheet(kPage));
    // The same refusal for a file there and one that is not, saying no more than for any path outside.
    const Json refused = Refused(50028, "the path lies outside the folders open to browsers");
    for (const std::string& path :
         {std::string("autorecover/OPGEN(1).xml"), std::string("autorecover/OPGEN(99).xml"),
          (Styles() / "autorecover" / "OPGEN(1).xml").string()}) {
        EXPECT_EQ(Error("applyXsl", {{"path", path}}), refused) << path;
    }
    EXPECT_TRUE(ViewFiles().empty());
}

TEST_F(CustomModeViewServer, StylesheetsReadNothingOutsideTheirFolder)
{
    const std::string secret = "SECRET-7d1f";
    const fs::path outside = installation_.Folder();
    Write(outside / "secret.txt", secret);
    Write(outside / "secret.xml", "<s>" + secret + "</s>");
    Write(outside / "outside.xsl",
          "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
          "<xsl:template name=\"outside\"><p>" +
              secret + "</p></xsl:template></xsl:stylesheet>");
    fs::create_symlink(outside / "secret.xml", Styles() / "linked.xml");
    const std::string entity =
        "<!DOCTYPE x [<!ENTITY e SYSTEM \"file://" + (outside / "secret.txt").string() + "\">]>\n";
    Write(Styles() / "fed.xml", entity + "<x>&e;</x>");
    const auto document = [](const std::string& uri) {
        return Stylesheet("<p><xsl:value-of select=\"document('" + uri + "')\"/></p>");
    };
    const auto including = [](const std::string& element, const std::string& href) {
        return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
               "<xsl:" +
               element + " href=\"" + href +
               "\"/><xsl:template match=\"/\">"
               "<xsl:call-template name=\"outside\"/></xsl:template></xsl:stylesheet>";
    };
    const struct
    {
        const char* name;
        std::string text;
        Json refused;
    } cases[] = {
        {"entity.xsl", Stylesheet("<p>&e;</p>", "method=\"html\"", entity), Refused(50022, "entity.xsl")},
        {"fed.xsl", document("fed.xml"), Refused(50023, "fed.xsl")},
        {"absolute.xsl", document((outside / "secret.xml").string()), Refused(50023, "absolute.xsl")},
        {"url.xsl", document("file://" + (outside / "secret.xml").string()), Refused(50023, "url.xsl")},
        {"climb.xsl", document("../secret.xml"), Refused(50023, "climb.xsl")},
        {"linked.xsl", document("linked.xml"), Refused(50023, "linked.xsl")},
        {"include.xsl", including("include", (outside / "outside.xsl").string()),
         Refused(50022, "include.xsl")},
        {"import.xsl", including("import", "../outside.xsl"), Refused(50022, "import.xsl")},
    };
    OpenSample("opgen-valid.txt");
    for (const auto& c : cases) {
        Write(Styles() / c.name, c.text);
        const Answer answer = Call("applyXsl", {{"path", c.name}});
        std::string shown = answer.body;
        if (answer.status == 200 && !answer.body.empty()) {
            shown += View(Json::parse(answer.body).value("message", ""), session_).body;
        }
        EXPECT_EQ(shown.find(secret), std::string::npos) << c.name << ": " << shown;
        EXPECT_EQ(Error("applyXsl", {{"path", c.name}}), c.refused) << c.name;
    }
    EXPECT_TRUE(ViewFiles().empty());
}

} // namespace
