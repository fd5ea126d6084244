/*
 * Tests how armoured text is recognised, how it splits into the metadata block, the text before
 * and after the armour and the body between the markers, and how metadata entries are written.
 * Inputs are built from the marker constants, so the tests follow any change to them.
 */
#include "proxy/definition/ArmouredMessage.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace TealProxy;

namespace {

constexpr std::string_view kBegin = kArmourBegin;
constexpr std::string_view kEnd = kArmourEnd;

// Joins the pieces of a test text.
std::string Text(std::initializer_list<std::string_view> pieces)
{
    std::string out;
    for (std::string_view p : pieces) {
        out += p;
    }
    return out;
}

} // namespace

TEST(ArmouredMessage, RecognisedOnlyWithBothMarkersInOrder)
{
    EXPECT_TRUE(IsArmouredBinaryMessage(Text({kBegin, "\nQUJD\n", kEnd})));
    EXPECT_FALSE(IsArmouredBinaryMessage(Text({kBegin, "\nQUJD\n"})));
    EXPECT_FALSE(IsArmouredBinaryMessage(Text({"QUJD\n", kEnd})));
    EXPECT_FALSE(IsArmouredBinaryMessage("EXER/X//\nMSGID/OPGEN//"));
    // End before begin: not armour, so the text is kept as it is rather than lost as an empty body.
    EXPECT_FALSE(IsArmouredBinaryMessage(Text({kEnd, "\nQUJD\n", kBegin})));
}

TEST(ArmouredMessage, SplitTakesMetadataBlockAndTrimsEveryPart)
{
    // The metadata block is kept verbatim with its final newline, while the surrounding text and
    // the body lose their blank lines and spaces.
    std::string text = Text({"#TEAL_METADATA\nclassification=NATO\n#TEAL_METADATA\n\n  intro \n\n", kBegin,
                             "\n\n  QUJDREVG\n\n", kEnd, "\n trailer \n"});
    ArmouredParts parts = SplitArmouredMessage(text);
    EXPECT_EQ(parts.body, "QUJDREVG");
    EXPECT_EQ(parts.metadata, "#TEAL_METADATA\nclassification=NATO\n#TEAL_METADATA\n");
    EXPECT_EQ(parts.before, "intro");
    EXPECT_EQ(parts.after, "trailer");
}

TEST(ArmouredMessage, SplitOfAnUnarmouredTextKeepsItWhole)
{
    // Plain text, markers in reverse order and a begin marker alone all come back whole in before.
    for (const std::string& text :
         {std::string("plain text\n"), Text({kEnd, "\nX\n", kBegin}), Text({kBegin, " only"})}) {
        ArmouredParts parts = SplitArmouredMessage(text);
        EXPECT_EQ(parts.before, text);
        EXPECT_EQ(parts.body, "");
        EXPECT_EQ(parts.after, "");
        EXPECT_EQ(parts.metadata, "");
    }
}

TEST(ArmouredMessage, MetadataEntriesAreWrittenInKeyOrder)
{
    std::ostringstream out;
    // The entries are given out of order to show that the output follows the keys, "a" before "b".
    WriteMetadataEntries(out, MetadataMap{{"b", "2"}, {"a", "1"}});
    EXPECT_EQ(out.str(), "a=1\nb=2\n");
}
