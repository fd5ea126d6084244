// The text writer against the value writer for the pieces it writes its own way: numbers of every
// size and sign, and names given as blocks next to the same names given as text.
#include "proxy/tree/TreeWriter.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>

namespace TealProxy {
namespace {

constexpr ElementType kField("FLD");
constexpr MemberName kNumber("an");
constexpr MemberName kLongName("unrecognisedSectionName");
constexpr MemberName kFlag("exp");
constexpr MemberName kList("children");

// One element with a member of each kind, names given as texts: what every writer takes.
void WriteWithTexts(TreeWriter& writer, int number)
{
    writer.OpenElement("FLD", number);
    writer.Int("an", number);
    writer.String("unrecognisedSectionName", "x\"y");
    writer.Bool("exp", number > 0);
    writer.OpenArray("children");
    writer.Close();
    writer.Close();
}

// The same element with the names given as blocks, as the text writer's fast members take them.
void WriteWithBlocks(TextTreeWriter& writer, int number)
{
    writer.OpenElement(kField, number);
    writer.Int(kNumber, number);
    writer.String(kLongName, "x\"y");
    writer.Bool(kFlag, number > 0);
    writer.OpenArray(kList);
    writer.Close();
    writer.Close();
}

// The text of an array of what the writes add through a text writer.
template <typename Writes>
std::string Text(const Writes& writes)
{
    std::string text = "[";
    {
        TextTreeWriter writer(text);
        writes(writer);
    }
    return text + ']';
}

TEST(TreeWriter, NumbersAndNamesAreWrittenAsTheValueWritesThem)
{
    const int numbers[] = {0,    7,    9,     10,      42, 99,  100,  512,    999,
                           1000, 1023, 65536, INT_MAX, -1, -10, -999, INT_MIN};
    for (const int number : numbers) {
        JsonUtil::Value value = JsonUtil::Value::array();
        {
            ValueTreeWriter writer(value);
            WriteWithTexts(writer, number);
        }
        const std::string expected = JsonUtil::Write(value);
        EXPECT_EQ(Text([number](TextTreeWriter& w) { WriteWithTexts(w, number); }), expected) << number;
        EXPECT_EQ(Text([number](TextTreeWriter& w) { WriteWithBlocks(w, number); }), expected) << number;
    }
}

} // namespace
} // namespace TealProxy
