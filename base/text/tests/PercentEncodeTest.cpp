/*
 * Checks percentEncode against a table of inputs and expected outputs, and reports each mismatch
 * with its input.
 */
#include "base/text/PercentEncode.h"

#include <gtest/gtest.h>
#include <vector>

using TextConversion::percentEncode;

namespace {

TEST(PercentEncodeTest, EncodesHighBytesAndTheReservedCharacters)
{
    // Escapes come out in lowercase hex, and '/', '-', '_', '(', ')' and '.' pass through
    // unchanged.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a b+c", "a%20b%2bc"},
        {"\xC3\xBC", "%c3%bc"},
        {"x/y", "x/y"},
        {"!#%*?", "%21%23%25%2a%3f"},
        {"report-1_(v2).pdf", "report-1_(v2).pdf"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(percentEncode(text), expected) << text;
    }
}

} // namespace
