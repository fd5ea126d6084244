// The pieces of a marked word's text given to its glyphs, the codes a font gets for them, and the
// numbers the rewrites write: what two readers need to read the word as the message holds it.
#include "readmode/pdf/FontCodes.h"
#include "readmode/pdf/GlyphPieces.h"
#include "readmode/pdf/PdfNumber.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace TealProxy::ReadMode {
namespace {

// The cases fix PdfNumber's output. The value is rounded to the given decimals and trailing zeros
// are dropped, so 2.0000001 at 2 gives "2". A result that rounds to zero is written "0", never
// "-0": 4.99999999e-06 at 5 decimals is "0", while 0.000016 rounds up to "0.00002". Large values
// are written in full with no exponent, so 1e20 becomes twenty-one digits.
TEST(PdfNumber, NumbersAreWrittenInThePdfsOwnSyntax)
{
    const struct
    {
        double value;
        int decimals;
        const char* expected;
    } cases[] = {
        {4.99999999e-06, 5, "0"},
        {0.000016, 5, "0.00002"},
        {-1.4210854715202004e-14, 5, "0"},
        {612.34375, 5, "612.34375"},
        {-0.5, 2, "-0.5"},
        {13, 3, "13"},
        {2.0000001, 2, "2"},
        {1e20, 1, "100000000000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PdfNumber(c.value, c.decimals), c.expected) << c.value;
    }
    EXPECT_THROW(PdfNumber(std::numeric_limits<double>::infinity(), 2), std::range_error);
    EXPECT_THROW(PdfNumber(std::numeric_limits<double>::quiet_NaN(), 2), std::range_error);
    // 1e20 is written out but 1e39 throws, so values above some bound between the two are refused
    // just like infinity and NaN.
    EXPECT_THROW(PdfNumber(1e39, 2), std::range_error);
}

// GlyphPieces returns one list of texts for each glyph, and the lists take the word's characters
// in order. When there are more glyphs than characters, the last glyph gets an empty list.
// Characters left over after the split all join the last glyph. A character past the first plane
// stands in a text of its own, and so does whatever follows it. No text is longer than eight
// UTF-16 units: 19 letters over 2 glyphs give ABCDEFGH, then IJKLMNOP and QRS.
TEST(GlyphPieces, EachGlyphReadsAShareOfTheTextInOrderInTextsEveryReaderTakes)
{
    const struct
    {
        const char* what;
        std::u16string text;
        std::size_t glyphs;
        std::vector<std::vector<std::u16string>> expected;
    } cases[] = {
        {"one character a glyph", u"\u0915\u093F", 2, {{u"\u0915"}, {u"\u093F"}}},
        {"a conjunct: more characters than glyphs",
         u"\u0915\u094D\u0937\u0947\u0924\u094D\u0930",
         3,
         {{u"\u0915\u094D\u0937"}, {u"\u0947\u0924"}, {u"\u094D\u0930"}}},
        {"a vowel drawn in two parts: a glyph too many", u"\u09A8\u09CC", 3, {{u"\u09A8"}, {u"\u09CC"}, {}}},
        {"characters past the first plane each alone",
         u"A\U0001D400\U0001D401B",
         2,
         {{u"A"}, {u"\U0001D400", u"\U0001D401", u"B"}}},
        {"a character past the first plane after another",
         u"\U0001F6A2\U0001D400",
         2,
         {{u"\U0001F6A2"}, {u"\U0001D400"}}},
        {"an emoji and its variation selector in one glyph",
         u"\U0001F6F0\uFE0F",
         1,
         {{u"\U0001F6F0", u"\uFE0F"}}},
        {"emoji joined in two glyphs",
         u"\U0001F469\u200D\U0001F692",
         2,
         {{u"\U0001F469"}, {u"\u200D", u"\U0001F692"}}},
        {"at most eight units a text", u"ABCDEFGHIJKLMNOPQRS", 2, {{u"ABCDEFGH"}, {u"IJKLMNOP", u"QRS"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GlyphPieces(c.text, c.glyphs), c.expected) << c.what;
    }
}

// A to-Unicode map whose code space is two bytes. It names codes 0 to 3 only, so the FontCodes
// test below expects its first new code to be 4.
constexpr const char* kMap =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n1 begincodespacerange\n"
    "<0000> <FFFF>\nendcodespacerange\n2 beginbfrange\n<0000> <0000> <0000>\n"
    "<0001> <0003> [<0915> <093F> <0930>]\nendbfrange\nendcmap\nend\nend\n";

// FontCodes reads the widths array: codes 0 to 2 take 600, 500 and 0, the range 3..3 takes 420,
// and any code not named gets the default of 1000. Code hands out one new code for each distinct
// pair of glyph and text, and gives the same code back when a pair repeats.
TEST(FontCodes, NewCodesShowTheirGlyphsAsWideWithTheirOwnText)
{
    FontCodes codes("[ 0 [ 600 500 0 ] 3 3 420 ]", 1000, kMap, std::nullopt);
    EXPECT_EQ(codes.Width(1), 500);
    EXPECT_EQ(codes.Width(2), 0);
    EXPECT_EQ(codes.Width(7), 1000); // named nowhere
    EXPECT_EQ(codes.Code(2, u"\u0915"), 4U);
    EXPECT_EQ(codes.Code(1, u"\u093F"), 5U);
    EXPECT_EQ(codes.Code(2, u"\u0915"), 4U); // the same pair, the same code
    EXPECT_EQ(codes.Code(3, u"\U0001F6A2"), 6U);
    // The new codes 4, 5 and 6 show glyphs 2, 1 and 3, so they are appended as one run with those
    // glyphs' widths: 0, 500 and 420.
    EXPECT_EQ(codes.Widths(), "[ 0 [ 600 500 0 ] 3 3 420  4 [ 0 500 420 ] ]");
    const std::string map = codes.ToUnicode(kMap);
    // The new codes go into a bfchar block placed after the existing ranges and before endcmap.
    // The character past the first plane is written as its two UTF-16 units.
    EXPECT_NE(
        map.find("endbfrange\n3 beginbfchar\n<0004> <0915>\n<0005> <093F>\n<0006> <D83DDEA2>\nendbfchar\n"
                 "endcmap"),
        std::string::npos)
        << map;
    // Codes 0 to 3 show their own glyphs; 4 to 6 those of 2, 1 and 3.
    EXPECT_EQ(codes.GlyphMap(), std::string("\0\0\0\1\0\2\0\3\0\2\0\1\0\3", 14));

    // A font with its own map of glyphs and no widths.
    FontCodes mapped("null", 1000, kMap, std::string("\0\0\0\7\0\11\0\5", 8));
    // With no widths array, the new code's width is the default 1000. Its glyph map entry is the
    // given map's entry for glyph 1, so it shows glyph 7 rather than glyph 1.
    EXPECT_EQ(mapped.Code(1, u"A"), 4U);
    EXPECT_EQ(mapped.Widths(), "[ 4 [ 1000 ] ]");
    EXPECT_EQ(mapped.GlyphMap(), std::string("\0\0\0\7\0\11\0\5\0\7", 10));
}

} // namespace
} // namespace TealProxy::ReadMode
