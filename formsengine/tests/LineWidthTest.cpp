// With the 69-column option a line's width counts characters, never bytes, and a long value is cut
// only between user-perceived characters: after its last blank where one fits, else after the last
// whole character that fits, and inside one (between its code points) only when a whole line cannot
// hold it.
#include "formsengine/text/LineWidth.h"

#include <gtest/gtest.h>
#include <string>

using namespace Forms::Engine;

TEST(LineWidth, WidthsCountCharactersAndCutsFallBetweenWholeOnes)
{
    EXPECT_EQ(LineWidth("ABC"), 3U);
    EXPECT_EQ(LineWidth("été"), 3U);
    EXPECT_EQ(LineWidth("日本"), 2U);
    EXPECT_EQ(LastLineWidth("ABCD\nété"), 3U);

    const std::string accented = "e\u0301"; // a letter and its mark: two code points, one character seen
    const std::string flag = "\U0001F1EB\U0001F1F7"; // two regional indicators, 8 bytes
    const struct
    {
        const char* what;
        std::string text;
        std::size_t width;
        bool wholeLine;
        std::size_t cut; // bytes
    } cases[] = {
        {"after the last blank that fits", "AB CD", 4, false, 3},
        {"characters of two bytes", "ééé", 2, false, 4},
        {"after the last blank, wide characters", "日本 語", 3, false, 7},
        {"a letter with its mark kept whole", accented + accented, 3, false, 3},
        {"nothing where the first character is too wide", accented, 1, false, 0},
        {"between code points where no line holds it", accented, 1, true, 1},
        {"a flag kept whole", flag + flag, 3, false, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrapCut(c.text, c.width, c.wholeLine), c.cut) << c.what;
    }
}
