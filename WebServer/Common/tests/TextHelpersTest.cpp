/*
 * Tests URL decoding and encoding, trimming by side, splitting and joining paths, and turning type
 * names into readable class names.
 */
#include "WebServer/Common/TextHelpers.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <typeinfo>

using TealProxy::JoinPath;
using TealProxy::SplitPath;
using TealProxy::StripClassPrefix;
using TealProxy::Trim;
using TealProxy::UrlDecode;
using TealProxy::UrlEncode;

namespace {

TEST(TextHelpersTest, UrlDecodeDecodesEachEscapeOnce)
{
    // Decoded output is not scanned again: "%2541" gives "%41". A '%' that lacks two hex digits
    // stays as it is, so "%%41" keeps the first '%' and decodes "%41" to 'A'. Hex digits may be
    // either case, and "%00" gives a NUL byte.
    const std::pair<std::string, std::string> cases[] = {
        {"a%2Fb%zz%4", "a/b%zz%4"},
        {"%41%42", "AB"},
        {"%2541", "%41"},
        {"%%41", "%A"},
        {"%e9%C3%bc", "\xE9\xC3\xBC"},
        {"%00x", std::string("\0x", 2)},
        {"100%", "100%"},
    };
    for (auto [text, expected] : cases) {
        const std::string original = text;
        UrlDecode(text);
        EXPECT_EQ(text, expected) << original;
    }
}

TEST(TextHelpersTest, UrlEncodeKeepsOnlyLettersAndDigits)
{
    // Escapes use lower-case hex, and every byte except ASCII letters and digits is escaped, '-'
    // and '~' included.
    EXPECT_EQ(UrlEncode("a-b"), "a%2db");
    EXPECT_EQ(UrlEncode("\xE9"), "%e9");
    EXPECT_EQ(UrlEncode("Az09 ~"), "Az09%20%7e");
}

TEST(TextHelpersTest, TrimBySide)
{
    const struct
    {
        int mode;
        const char* expected;
    } cases[] = {{1, "a \t\r\n"}, {2, " \v a"}, {3, "a"}, {0, " \v a \t\r\n"}, {4, " \v a \t\r\n"}};
    for (const auto& c : cases) {
        std::string text = " \v a \t\r\n";
        Trim(text, c.mode);
        EXPECT_EQ(text, c.expected) << "mode " << c.mode;
    }
    std::string blank = " \t ";
    Trim(blank, 3);
    EXPECT_EQ(blank, "");
}

TEST(TextHelpersTest, SplitAndJoinPaths)
{
    using Parts = std::vector<std::string>;
    // Both '/' and '\\' split the path, empty components are kept, and an empty path gives one
    // empty part.
    EXPECT_EQ(SplitPath(""), Parts{""});
    EXPECT_EQ(SplitPath("/a//b"), (Parts{"", "a", "", "b"}));
    EXPECT_EQ(SplitPath("a\\b/c/"), (Parts{"a", "b", "c", ""}));

    // No second '/' is added after a trailing one, and an empty list leaves the text unchanged.
    std::string joined = "root/";
    JoinPath(joined, {"x", "y.html"});
    EXPECT_EQ(joined, "root/x/y.html");
    std::string empty;
    JoinPath(empty, {});
    EXPECT_EQ(empty, "");
}

TEST(TextHelpersTest, StripClassPrefixGivesReadableNames)
{
    // The implementation-specific typeid name and a "class " prefix both come out as the plain
    // qualified name.
    EXPECT_EQ(StripClassPrefix(typeid(std::runtime_error).name()), "std::runtime_error");
    EXPECT_EQ(StripClassPrefix("class std::runtime_error"), "std::runtime_error");
    EXPECT_EQ(StripClassPrefix("WebServer"), "WebServer");
    EXPECT_EQ(StripClassPrefix(""), "");
}

} // namespace
