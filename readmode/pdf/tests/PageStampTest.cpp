// The stamp document: one sheet with the header's and footer's content; and the page numbers.
#include "readmode/pdf/PageStamp.h"

#include "readmode/pdf/PageNumbers.h"

#include <gtest/gtest.h>
#include <sstream>

namespace TealProxy::ReadMode {
namespace {

// The search restarts one character past each hit, so overlapping occurrences are each counted.
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// StampDocument is expected to merge the two pages into one document. It holds one stamp div with
// each band in it once, and a rule that hides the footer's page-number element inside the stamp.
// The header's stylesheet link and body class are kept, and the footer's script and its onload
// call are both dropped.
TEST(PageStamp, OneSheetHoldsBothBandsWithoutTheFootersPageNumbers)
{
    const std::string header =
        "<!DOCTYPE HTML><html><head><link rel=\"stylesheet\" href=\"zul.mini.pdf.css\"></head>"
        "<body class=\"zul-pdf zul-pdf-rtl\"><div class=\"zul-pdf-header\">SECRET</div>"
        "</body></html>";
    const std::string footer =
        "<html><head><script>function subst() {}</script></head><body class=\"zul-pdf \" "
        "onload=\"subst()\"><div class=\"zul-RM-footer\">SECRET</div></body></html>";
    const std::optional<std::string> stamp = StampDocument(header, footer);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(Count(*stamp, "<div class=\"zul-pdf-stamp\">"), 1u);
    EXPECT_EQ(Count(*stamp, "<div class=\"zul-pdf-header\">SECRET</div>"), 1u);
    EXPECT_EQ(Count(*stamp, "<div class=\"zul-RM-footer\">SECRET</div>"), 1u);
    EXPECT_NE(stamp->find(".zul-pdf-stamp .zul-RM-footer-pagenumber{display:none}"), std::string::npos);
    EXPECT_NE(stamp->find("<link rel=\"stylesheet\" href=\"zul.mini.pdf.css\">"), std::string::npos);
    EXPECT_NE(stamp->find("<body class=\"zul-pdf zul-pdf-rtl\">"), std::string::npos);
    EXPECT_EQ(stamp->find("subst"), std::string::npos);
}

// No stamp is made when either page lacks a whole body: here the header has no body tag, and the
// footer's body never closes.
TEST(PageStamp, APageWithoutBodyGivesNoStamp)
{
    EXPECT_FALSE(StampDocument("<html>no body</html>", "<body></body>"));
    EXPECT_FALSE(StampDocument("<body></body>", "<body>open"));
}

// PageNumberPdf(12) must give a PDF-1.4 file of 12 pages, each drawing one "k/12" text, so "1/12"
// and "12/12" appear once each.
TEST(PageNumbers, EveryPageShowsItsNumberOfTheCount)
{
    const std::string pdf = PageNumberPdf(12);
    EXPECT_EQ(pdf.compare(0, 9, "%PDF-1.4\n"), 0);
    EXPECT_NE(pdf.find("/Count 12"), std::string::npos);
    EXPECT_EQ(Count(pdf, "/Type /Page "), 12u);
    EXPECT_EQ(Count(pdf, ") Tj ET"), 12u);
    EXPECT_EQ(Count(pdf, "(1/12) Tj"), 1u);
    EXPECT_EQ(Count(pdf, "(12/12) Tj"), 1u);
    // Every object is where the cross-reference table says.
    const std::size_t table = std::stoul(pdf.substr(pdf.rfind("startxref\n") + 10));
    EXPECT_EQ(pdf.compare(table, 5, "xref\n"), 0);
    std::istringstream entries(pdf.substr(table));
    std::string line;
    // Three lines are skipped: the xref keyword, the subsection header and object 0's free entry,
    // because object numbering in the loop starts at 1.
    std::getline(entries, line);
    std::getline(entries, line);
    std::getline(entries, line);
    // After getline strips the newline, an in-use entry is 19 characters: a ten-digit offset, a
    // space, the generation number, a space, then 'n' at index 17. The loop stops at the first
    // line not of that shape.
    for (int object = 1; std::getline(entries, line) && line.size() == 19 && line[17] == 'n'; ++object) {
        // At each listed offset the file must read "<object> 0 obj"; the 6 counts the characters
        // of " 0 obj".
        EXPECT_EQ(pdf.compare(std::stoul(line.substr(0, 10)), std::to_string(object).size() + 6,
                              std::to_string(object) + " 0 obj"),
                  0)
            << object;
    }
}

} // namespace
} // namespace TealProxy::ReadMode
