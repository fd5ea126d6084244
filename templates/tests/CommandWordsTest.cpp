// A configured command line splits into the words a program receives, without shell meanings.
#include "templates/exchange/CommandWords.h"

#include <gtest/gtest.h>

namespace {

using TealProxy::Exchange::SplitCommandLine;
using Words = std::vector<std::string>;

// Each case pairs a line with its words: quotes join with the text around them (a"b c"d is one
// word), a backslash escapes only inside double quotes, so 'it\'s ends at the second quote, and $,
// >, ;, |, * and ~ stay plain text.
TEST(CommandWords, SplitsOnBlanksAndGroupsQuotes)
{
    const struct
    {
        const char* line;
        Words words;
    } cases[] = {
        {"", {}},
        {"  prog   a\tb  ", {"prog", "a", "b"}},
        {R"("/my dir/prog" 'x y' "")", {"/my dir/prog", "x y", ""}},
        {R"(a"b c"d)", {"ab cd"}},
        {R"("say \"hi\" \\ \n" 'it\'s)", {R"(say "hi" \ \n)", R"(it\s)"}},
        {"$InBdy>out;rm *|x ~", {"$InBdy>out;rm", "*|x", "~"}},
        {"'unterminated word", {"unterminated word"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
    }
}

} // namespace
