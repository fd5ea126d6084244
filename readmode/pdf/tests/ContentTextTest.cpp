// Content streams as the converter writes them, with the marked words given their own text and
// their colour made black again; everything else stays as it was.
#include "readmode/pdf/ContentText.h"

#include <gtest/gtest.h>

namespace TealProxy::ReadMode {
namespace {

// One text object the way the converter draws it: its own graphics state, the fill colour (the
// operands as the converter writes them), the glyphs; span: what the rewrite puts around the
// glyphs, none in the input.
std::string Drawn(const std::string& colour, const std::string& glyphs, const std::string& span = {},
                  const std::string& at = "10 -28")
{
    const std::string body = "/F7 13 Tf 1 0 0 -1 0 0 Tm\n" + at + " Td <" + glyphs + "> Tj\n";
    return "q\n0.72 0 0 0.72 0 0 cm\n/CSp cs " + colour + " scn\n/GSa gs\nBT\n" +
           (span.empty() ? body : span + "\n" + body + "EMC\n") + "ET\nQ\n";
}

// A text object of its own body, in a mark's colour or black.
std::string Object(const std::string& colour, const std::string& body)
{
    return "q\n0.72 0 0 0.72 0 0 cm\n/CSp cs " + colour + " scn\n/GSa gs\nBT\n" + body + "ET\nQ\n";
}

// The colours of marks 1, 2, 3 and 5 (red 1/255, then the mark's number in green and blue).
const std::string kMark1 = "0.003921568 0 0.003921568";
const std::string kMark2 = "0.003921568 0 0.007843137";
const std::string kMark3 = "0.003921568 0 0.011764705";
const std::string kMark5 = "0.003921568 0 0.019607843";

std::string Span(const std::string& hex)
{
    return "/Span <</ActualText <FEFF" + hex + ">>> BDC\n";
}

TEST(ContentText, EachMarkedWordGetsItsOwnTextOnceAndTurnsBlack)
{
    const std::vector<OwnText> texts = {{u"मिलन"}, {u"户"}, {u"\U0001F6A2"}};
    const struct
    {
        const char* what;
        std::string content;
        std::string expected;
    } cases[] = {
        {"a word between unmarked ones",
         Drawn("0 0 0", "0001") + Drawn(kMark1, "0002") + Drawn("0 0 0", "0003"),
         Drawn("0 0 0", "0001") + Drawn("0 0 0", "0002", Span("092E093F09320928")) + Drawn("0 0 0", "0003")},
        {"a word broken over two lines, then a character past the first plane",
         Drawn(kMark2, "0004") + Drawn(kMark2, "0005", {}, "10 -44") + Drawn("0 0 0", "0006") +
             Drawn(kMark3, "0008"),
         Drawn("0 0 0", "0004", Span("6237")) + Drawn("0 0 0", "0005", Span(""), "10 -44") +
             Drawn("0 0 0", "0006") + Drawn("0 0 0", "0008", Span("D83DDEA2"))},
        {"two words in one graphics state",
         "q\n/CSp cs " + kMark1 + " scn\nBT\n<01> Tj\nET\n/CSp cs " + kMark2 + " scn\nBT\n<02> Tj\nET\nQ\n",
         "q\n/CSp cs 0 0 0 scn\nBT\n" + Span("092E093F09320928") +
             "\n<01> Tj\nEMC\nET\n/CSp cs 0 0 0 scn\nBT\n" + Span("6237") + "\n<02> Tj\nEMC\nET\nQ\n"},
        {"the stroke colour too; a mark past the words known keeps the converter's text",
         "q\n" + kMark1 + " SCN\n/CSp cs " + kMark5 + " scn\nBT\n<03> Tj\nET\nQ\n",
         "q\n0 0 0 SCN\n/CSp cs 0 0 0 scn\nBT\n<03> Tj\nET\nQ\n"},
        {"a colour set again after the graphics state ends",
         "q\n/CSp cs " + kMark1 + " scn\nQ\nBT\n<04> Tj\nET\n", "q\n/CSp cs 0 0 0 scn\nQ\nBT\n<04> Tj\nET\n"},
    };
    for (const auto& c : cases) {
        std::set<std::size_t> given;
        EXPECT_EQ(WithOwnTexts(c.content, texts, given), c.expected) << c.what;
    }
    // A word broken over two sheets: the second sheet's stream gets an empty text.
    std::set<std::size_t> given;
    EXPECT_EQ(WithOwnTexts(Drawn(kMark2, "0001"), texts, given), Drawn("0 0 0", "0001", Span("6237")));
    EXPECT_EQ(WithOwnTexts(Drawn(kMark2, "0002"), texts, given), Drawn("0 0 0", "0002", Span("")));
}

TEST(ContentText, AWordsGlyphsOnOneLineAreShownFromOneObjectLeftToRight)
{
    // A reader places a replacement text from where the first glyph inside it starts to where the
    // last one ends.
    const std::vector<OwnText> texts = {{u"\u05DB\u05B9"}, {u"\u6237 \u6236"}};
    const std::string head = "/F7 13 Tf 1 0 0 -1 0 0 Tm\n";
    const struct
    {
        const char* what;
        std::string content;
        std::string expected;
    } cases[] = {
        {"a right-to-left word drawn from its right end, its mark off the baseline: its leftmost glyph on "
         "the baseline first, its rightmost there last",
         Object(kMark1, head + "30 -28 Td <0001> Tj\n2 -3 Td <0002> Tj\n-12 3 Td <0003> Tj\n"),
         Object("0 0 0", Span("05DB05B9") + "\n" + head +
                             "20 -28 Td <0003> Tj\n12 -3 Td <0002> Tj\n-2 3 Td <0001> Tj\nEMC\n")},
        {"a word in two fonts on one line, with only the graphics state set between its objects: one "
         "object",
         Object(kMark2, head + "10 -28 Td <0004> Tj\n") + "0 0 0 SCN\n" +
             Object(kMark2, "/F8 13 Tf 1 0 0 -1 0 0 Tm\n16 -28 Td <0005> Tj\n"),
         Object("0 0 0", Span("623700206236") + "\n" + head +
                             "10 -28 Td <0004> Tj\n/F8 13 Tf 6 0 Td <0005> Tj\nEMC\n") +
             "0 0 0 SCN\n" + Object("0 0 0", "")},
        {"something painted between the objects: each keeps its glyphs",
         Object(kMark2, head + "10 -28 Td <0004> Tj\n") + "0 0 10 10 re f\n" +
             Object(kMark2, head + "16 -28 Td <0005> Tj\n"),
         Object("0 0 0", Span("623700206236") + "\n" + head + "10 -28 Td <0004> Tj\nEMC\n") +
             "0 0 10 10 re f\n" + Object("0 0 0", Span("") + "\n" + head + "16 -28 Td <0005> Tj\nEMC\n")},
        {"a body in another form keeps its glyphs as they are", Object(kMark1, head + "[<01> 5 <02>] TJ\n"),
         Object("0 0 0", Span("05DB05B9") + "\n" + head + "[<01> 5 <02>] TJ\nEMC\n")},
    };
    for (const auto& c : cases) {
        std::set<std::size_t> given;
        EXPECT_EQ(WithOwnTexts(c.content, texts, given), c.expected) << c.what;
    }
}

TEST(ContentText, TheGlyphsShownAgainStandWhereTheyStoodInThePdfsNumbers)
{
    // Two fonts' objects of one word whose glyphs stand a rounding apart: a move of a hair is no
    // exponent ("1.77635684e-15 0 Td" is no PDF syntax: readers stop drawing the page there).
    const std::vector<OwnText> texts = {{u"\u0915\u093F\u0902"}};
    const std::string content =
        Object(kMark1, "/F7 13 Tf 1 0 0 -1 0 0 Tm\n10.1 -28 Td <0001> Tj\n0.2 0 Td <0002> Tj\n") +
        Object(kMark1, "/F8 13 Tf 1 0 0 -1 0 0 Tm\n10.3 -28 Td <0003> Tj\n");
    std::set<std::size_t> given;
    EXPECT_EQ(WithOwnTexts(content, texts, given),
              Object("0 0 0", Span("0915093F0902") +
                                  "\n/F7 13 Tf 1 0 0 -1 0 0 Tm\n10.1 -28 Td <0001> Tj\n"
                                  "0.2 0 Td <0002> Tj\n/F8 13 Tf 0 0 Td <0003> Tj\nEMC\n") +
                  Object("0 0 0", ""));
}

TEST(ContentText, StreamsWithoutMarksOrWithInlineImagesStayAsTheyAre)
{
    const std::vector<OwnText> texts = {{u"मिलन"}};
    std::set<std::size_t> given;
    const std::string unmarked = Drawn("0 0 0", "0001") + "q 0.3 0.3 0.3 rg 0 0 10 10 re f Q\n" +
                                 Drawn("0.980392156 0.980392156 0.980392156", "0002");
    EXPECT_EQ(WithOwnTexts(unmarked, texts, given), unmarked);
    // A string holding what looks like operators, a comment, a dictionary.
    const std::string strings = "q /CSp cs 0 0 0 scn BT (q BT 0.0039 0 0.0039 scn \\) ET) Tj ET Q % BT\n"
                                "/P <</MCID 0>> BDC EMC\n";
    EXPECT_EQ(WithOwnTexts(strings, texts, given), strings);
    const std::string image = Drawn(kMark1, "0001") + "BI /W 1 /H 1 /BPC 8 /CS /G ID \x01 EI\n";
    EXPECT_EQ(WithOwnTexts(image, texts, given), image);
}

} // namespace
} // namespace TealProxy::ReadMode
