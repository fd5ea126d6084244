#include "proxy/tree/SearchPattern.h"

#include "proxy/json/ProxyException.h"

#include <gtest/gtest.h>
#include <string>

namespace TealProxy {
namespace {

// The classes, escapes and formats of an expression take characters of every script by Unicode's
// properties, as the matcher's own names spell them.
TEST(SearchPattern, ClassesEscapesAndFormatsTakeCharactersOfEveryScript)
{
    const struct
    {
        const char* pattern;
        bool ignoreCase;
        const char* text;
        std::size_t count;
    } counts[] = {
        {"\\p{Lu}", false, "ÉtÉ ΣΑ", 4},
        {"\\p{Letter}+", false, "été 12 Ωμέγα", 2},
        {"[[:alpha:]]+", false, "naïve-café", 2},
        {"\\d", false, "7 ١٢ ७", 4}, // digits of Arabic-Indic and Devanagari too
        {"\\s", false, "A\u00A0B\u2003C", 2},
        {"\\w+", false, "ÉTÉ_1 e\u0301t", 2}, // a combining mark stays in its word
        {"\\W", false, "É·É", 1},
        {"[a-zé]+", true, "ÉTÉ", 1},
        {"σ", true, "ΣΑΣ ς", 3}, // final sigma folds to sigma
        {"[[:upper:]]", false, "aÀb", 1},
        {"\\bÉ", false, "ÉTÉ É", 2},
        {"\\bשלום\\b", false, "שלום שלוםם", 1}, // letters of no case are word characters
    };
    for (const auto& c : counts) {
        EXPECT_EQ(SearchPattern(c.pattern, c.ignoreCase).Count(c.text), c.count)
            << c.pattern << " in " << c.text;
    }
    EXPECT_EQ(SearchPattern("(É)(T)", false).Replace("ÉTÉ", "$2$1[$&]", 100), "TÉ[ÉT]É");
    EXPECT_THROW(SearchPattern("\\p{NoSuchClass}", false), ProxyException);
}

} // namespace
} // namespace TealProxy
