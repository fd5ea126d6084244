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

// The same writes into both writers; the text writer once with blocks and once with texts.
template <typename Writes>
void ExpectSameText(const Writes& writes, const std::string& label)
{
    JsonUtil::Value value = JsonUtil::Value::array();
    {
        ValueTreeWriter writer(value);
        writes(static_cast<TreeWriter&>(writer), false);
    }
    for (const bool blocks : {true, false}) {
        std::string text = "[";
        {
            TextTreeWriter writer(text);
            writes(writer, blocks);
        }
        text += ']';
        EXPECT_EQ(text, JsonUtil::Write(value)) << label << (blocks ? " with blocks" : " with texts");
    }
}

TEST(TreeWriter, NumbersAndNamesAreWrittenAsTheValueWritesThem)
{
    const int numbers[] = {0,    7,    9,     10,      42, 99,  100,  512,    999,
                           1000, 1023, 65536, INT_MAX, -1, -10, -999, INT_MIN};
    for (const int number : numbers) {
        ExpectSameText(
            [number](auto& writer, bool blocks) {
                if constexpr (std::is_same_v<std::decay_t<decltype(writer)>, TextTreeWriter>) {
                    if (blocks) {
                        writer.OpenElement(kField, number);
                        writer.Int(kNumber, number);
                        writer.String(kLongName, "x\"y");
                        writer.Bool(kFlag, number > 0);
                        writer.OpenArray(kList);
                        writer.Close();
                        writer.Close();
                        return;
                    }
                }
                writer.OpenElement("FLD", number);
                writer.Int("an", number);
                writer.String("unrecognisedSectionName", "x\"y");
                writer.Bool("exp", number > 0);
                writer.OpenArray("children");
                writer.Close();
                writer.Close();
            },
            std::to_string(number));
    }
}

} // namespace
} // namespace TealProxy
