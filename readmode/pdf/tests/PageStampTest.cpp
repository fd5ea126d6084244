// The stamp document: one sheet per page with the header's and footer's content, numbered.
#include "readmode/pdf/PageStamp.h"

#include <gtest/gtest.h>

namespace TealProxy::ReadMode {
namespace {

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST(PageStamp, EverySheetGetsBothBandsAndItsOwnNumber)
{
    const std::string header =
        "<!DOCTYPE HTML><html><head><link rel=\"stylesheet\" href=\"zul.mini.pdf.css\"></head>"
        "<body class=\"zul-pdf zul-pdf-rtl\"><div class=\"zul-pdf-header\">SECRET</div>"
        "</body></html>";
    const std::string footer =
        "<html><head><script>function subst() {}</script></head><body class=\"zul-pdf \" "
        "onload=\"subst()\"><div>SECRET<span class='page'></span>/<span "
        "class=\"topage\"></span></div></body></html>";
    const std::optional<std::string> stamp = StampDocument(header, footer, 3);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(Count(*stamp, "<div class=\"zul-pdf-stamp\">"), 3u);
    EXPECT_EQ(Count(*stamp, "<div class=\"zul-pdf-header\">SECRET</div>"), 3u);
    for (const char* sheet : {"<span class='page'>1</span>/<span class=\"topage\">3</span>",
                              "<span class='page'>2</span>/<span class=\"topage\">3</span>",
                              "<span class='page'>3</span>/<span class=\"topage\">3</span>"}) {
        EXPECT_EQ(Count(*stamp, sheet), 1u) << sheet;
    }
    EXPECT_NE(stamp->find("<link rel=\"stylesheet\" href=\"zul.mini.pdf.css\">"), std::string::npos);
    EXPECT_NE(stamp->find("<body class=\"zul-pdf zul-pdf-rtl\">"), std::string::npos);
    EXPECT_EQ(stamp->find("subst"), std::string::npos);
}

TEST(PageStamp, APageWithoutBodyGivesNoStamp)
{
    EXPECT_FALSE(StampDocument("<html>no body</html>", "<body></body>", 1));
    EXPECT_FALSE(StampDocument("<body></body>", "<body>open", 1));
}

} // namespace
} // namespace TealProxy::ReadMode
