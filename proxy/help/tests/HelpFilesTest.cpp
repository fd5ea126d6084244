// Help URIs below the shared data folder, help texts from the help map, and getHelpPath's answers.
#include "proxy/help/HelpFiles.h"

#include "proxy/output/tests/SessionFixture.h"

#include <gtest/gtest.h>

namespace TealProxy::Testing {
namespace {

using namespace ProxyFunctions;

// Cases cover a case-insensitive prefix, a folder with a trailing separator, backslash paths and
// session parts. Three cases fail: a prefix matching only part of a component, an unrelated path
// and an empty folder.
TEST(HelpUriTest, PrefixIgnoresCaseAndKeepsTheRest)
{
    const struct
    {
        const char* file;
        const char* folder;
        const char* parts;
        const char* uri;
    } cases[] = {
        {"/Data/Help/Set_X.html", "/data", "", "zul/help/Help/Set_X.html"},
        {"/data/help/x.html", "/data/", "", "zul/help/help/x.html"},
        {"C:\\Data\\help\\x.html", "c:\\DATA", "", "zul/help/help/x.html"},
        {"/data/help/x.html", "/data", "1/K/2/", "zul/help/1/K/2/help/x.html"},
        {"/database/x.html", "/data", "", ""},
        {"/other/x.html", "/data", "", ""},
        {"/data/x.html", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HelpUri(c.file, c.folder, c.parts), c.uri) << c.file << " " << c.folder;
    }
    // Only the unrelated path's log line is checked; it echoes the folder exactly as it was given.
    EXPECT_NE(
        ProxyTest::FileText(ProxyTest::Environment::LogPath())
            .find("helpPathPrefix not prefix of helpPath. helpPath: /other/x.html, helpPathPrefix: /data"),
        std::string::npos);
}

class HelpFiles : public SessionFixture
{
};

TEST_F(HelpFiles, HelpTextsAndPlaceholder)
{
    // Without a document GetHelpFile gives "", not the placeholder.
    EXPECT_EQ(GetHelpFile(Context(), "index.html"), "");
    OpenDocument(Opgen(), ReadSample("opgen-valid.txt"));
    // With a document but no page the answer is the placeholder, an empty paragraph because the
    // test environment has no notification text.
    EXPECT_EQ(GetHelpFile(Context(), "index.html"), "<html><p></p></html>");
    {
        std::lock_guard lock(Context().HelpMap()->mutex);
        // Written under the map's mutex, the same way a generation thread fills the map.
        Context().HelpMap()->pages["index.html"] = "<html>page</html>";
    }
    EXPECT_EQ(GetHelpFile(Context(), "index.html"), "<html>page</html>");
}

TEST_F(HelpFiles, HelpPathAnswers)
{
    // Before a document is opened, even valid arguments give "".
    EXPECT_EQ(GetHelpPath(Context(), R"({"path":["SET1"]})"), "");
    OpenDocument(Opgen(), ReadSample("opgen-valid.txt"));
    EXPECT_EQ(GetHelpPath(Context(), "{"), "");
    EXPECT_EQ(GetHelpPath(Context(), R"({"path":["SET99999"]})"), "");
    // "{}" has no "path" member, and the lookup's exception reaches the caller.
    EXPECT_THROW(GetHelpPath(Context(), "{}"), std::exception);
}

} // namespace
} // namespace TealProxy::Testing
