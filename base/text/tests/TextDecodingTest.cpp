#include "base/text/TextDecoding.h"

#include "base/text/CodePage.h"

#include <gtest/gtest.h>
#include <string>

using TextConversion::DecodeTextFile;
using TextConversion::UndecodableText;
using namespace std::string_literals;

namespace {

// The reason a decode gives, "" when it decodes.
std::string Refusal(const std::string& bytes)
{
    try {
        DecodeTextFile(bytes);
    } catch (const UndecodableText& error) {
        return error.what();
    }
    return "";
}

TEST(TextDecodingTest, WhatIsSureDecodesAndTheRestIsRefusedByLine)
{
    const struct
    {
        std::string bytes;
        std::string text;    // when it decodes
        std::string refusal; // the beginning of the reason otherwise
    } cases[] = {
        {"A/\xC3\xA9//\n", "A/\xC3\xA9//\n", ""},
        {"\xEF\xBB\xBF"
         "A//",
         "A//", ""},
        {"A\rB\r\nC\r", "A\nB\nC\n", ""},
        // A CR LF text written again in text mode: CR CR LF is one line end.
        {"A\r\r\nB\r\r\r\n", "A\nB\n", ""},
        {"\xFF\xFE"
         "A\0\xE9\0\r\0"s,
         "A\xC3\xA9\n", ""},
        {"\xFE\xFF\0A\xD8\x3D\xDE\x00"s, "A\xF0\x9F\x98\x80", ""},
        {"A\0/\0/\0\n\0B\0"s, "A//\nB", ""},
        {"\0A\0/\0/"s, "A//", ""},
        {"\x00\x00\xFE\xFF\x00\x00\x00\x41"s, "A", ""},
        {"\xFF\xFE\x00\x00\x41\x00\x00\x00"s, "A", ""},
        // Marks and characters nobody sees before the first visible one go; blanks and line ends
        // among them stay, and such characters further on too.
        {"\xEF\xBB\xBF\xEF\xBB\xBF"
         "A//",
         "A//", ""},
        {"\xFF\xFE\xFF\xFE"
         "A\0"s,
         "A", ""},
        {"\xE2\x80\x8B\r\n\xC2\xA0\xE2\x81\xA0 \xE2\x80\xA8"
         "A/\xC2\xA0\xE2\x80\x8B//",
         "\n A/\xC2\xA0\xE2\x80\x8B//", ""},
        {"\xC2\xA0\r", "\n", ""},
        {"A//\nB/\xE9//\n", "", "line 2: the byte 0xE9 is not UTF-8"},
        {"A\rB\r\xC3(", "", "line 3: the byte 0xC3 is not UTF-8"},
        {"\xEF\xBB\xBF"
         "A\n\xFF",
         "", "line 2: the byte 0xFF is not UTF-8"},
        {"A//\nB\0C//"s, "", "line 2: a NUL byte"},
        {"A\0\0B"s, "", "line 1: a NUL byte"},
        // Characters no text holds, wherever they stand, named with their line (CR CR LF one end).
        {"A//\r\r\n\f\nB//", "", "line 2: the control character U+000C"},
        {"A/B\vC//", "", "line 1: the control character U+000B"},
        {"A//\n\x1A", "", "line 2: the control character U+001A"},
        {"A//\n\xC2\x85"
         "B//",
         "", "line 2: the control character U+0085"},
        {"A//\n\xEF\xBF\xBE"
         "B//",
         "", "line 2: the code point U+FFFE"},
        {"A//\xE2\x80\xA9"
         "B//",
         "", "line 1: the paragraph separator U+2029"},
        {"\xFF\xFE"
         "A\0\n\0\x0C\0"s,
         "", "line 2: the control character U+000C"},
        {"\xFF\xFE"
         "A\0\n\0\x00\xDC"s,
         "", "line 2: the unit 0xDC00 is half a UTF-16 character"},
        {"\xFF\xFE"
         "A\0B"s,
         "", "line 1: the UTF-16 text ends in half a character"},
        {"\xFF\xFE"
         "A\0\0\0"s,
         "", "line 1: a NUL character"},
        {"\xFF\xFE\0\0"
         "\0\0\x11\0"s,
         "", "line 1: the value 0x00110000 is no UTF-32 character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const std::string refusal = Refusal(c.bytes);
        if (c.refusal.empty()) {
            EXPECT_EQ(refusal, "");
            if (refusal.empty()) {
                EXPECT_EQ(DecodeTextFile(c.bytes), c.text);
            }
        } else {
            EXPECT_EQ(refusal.rfind(c.refusal, 0), 0U) << refusal;
        }
    }
}

// With a single-byte code page as the system's, its bytes are the text and UTF-16 is converted
// into it; a character it has no place for is refused, not replaced.
TEST(TextDecodingTest, AnotherDefaultCodePageTakesItsOwnBytes)
{
    TextConversion::SetDefaultCodePage("windows-1252");
    EXPECT_EQ(DecodeTextFile("A/\xE9//"), "A/\xE9//");
    EXPECT_EQ(DecodeTextFile("\xFF\xFE"
                             "A\0\xE9\0"s),
              "A\xE9");
    EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBF"
                             "A\xC3\xA9"),
              "A\xE9");
    // A no-break space before the first visible character goes, and a zero-width one that the
    // code page has no place for does not refuse the text.
    EXPECT_EQ(DecodeTextFile("\xA0\nA/\xA0//"), "\nA/\xA0//");
    EXPECT_EQ(DecodeTextFile("\xFF\xFE\x0B\x20"
                             "A\0\xE9\0"s),
              "A\xE9");
    EXPECT_EQ(Refusal("A\r\n\x0C").rfind("line 2: the control character U+000C", 0), 0U);
    EXPECT_EQ(Refusal("\xFF\xFE"
                      "A\0\n\0\x2D\x4E"s)
                  .rfind("line 2: the character U+4E2D has no place", 0),
              0U);
    TextConversion::SetDefaultCodePage("UTF-8");
}

// A character nobody sees is found in the text of the system's code page, whichever it is: in
// UTF-8 by its sequence, in a single-byte code page by its byte; a visible letter, a blank or an
// unfinished sequence is none.
TEST(TextDecodingTest, ACharacterNobodySeesIsFoundInTheDefaultCodePage)
{
    const struct
    {
        const char* codePage;
        std::string text;
        std::size_t at;
        std::size_t length;
    } cases[] = {
        {"UTF-8", "A\xE2\x80\x8B/", 1, 3}, {"UTF-8", "\xEF\xBB\xBF", 0, 3},
        {"UTF-8", "\xC2\xA0", 0, 2},       {"UTF-8", "\xE2\x80\xA8", 0, 3},
        {"UTF-8", "\xC3\xA9", 0, 0},       {"UTF-8", " \t", 0, 0},
        {"UTF-8", "\xE2\x80", 0, 0},       {"UTF-8", "A", 1, 0},
        {"windows-1252", "A\xA0/", 1, 1},  {"windows-1252", "\xAD", 0, 1},
        {"windows-1252", "\xE9", 0, 0},    {"windows-1252", "\xC2\xA0", 0, 0},
    };
    for (const auto& c : cases) {
        TextConversion::SetDefaultCodePage(c.codePage);
        EXPECT_EQ(TextConversion::InvisibleCharacterLength(c.text, c.at), c.length)
            << c.codePage << " " << ::testing::PrintToString(c.text) << " at " << c.at;
    }
    TextConversion::SetDefaultCodePage("UTF-8");
}

// The one character rule of every text taken in or written: each character no message text holds
// is found with its line and its column in characters, in UTF-8 and in another code page; every
// other character (astral, combining, invisible, tab, line ends) passes.
TEST(TextDecodingTest, TheCharacterRuleFindsEachCharacterNoTextHoldsWithItsPlace)
{
    const struct
    {
        std::string text;
        int line; // 0: the rule finds nothing
        std::size_t column;
        const char* what;
    } cases[] = {
        {"A\x7F", 1, 2, "the control character U+007F"},
        {"\xC3\xA9\xC2\x80", 1, 2, "the control character U+0080"},
        {"A\r\nB\xC2\x9F", 2, 2, "the control character U+009F"},
        {"\xEF\xB7\x90", 1, 1, "the code point U+FDD0 (no character)"},
        {"A\n\nxy\xEF\xBF\xBF", 3, 3, "the code point U+FFFF (no character)"},
        {"\xF0\x9F\xBF\xBE", 1, 1, "the code point U+1FFFE (no character)"},
        {"\xF4\x8F\xBF\xBF", 1, 1, "the code point U+10FFFF (no character)"},
        {"AB\xE2\x80\xA8", 1, 3, "the line separator U+2028"},
        {"A\0B"s, 1, 2, "a NUL byte"},
        {"A\xED\xA0\xBD", 1, 2, "the byte 0xED, which is no UTF-8 text"},
        {"\xF0\x9F\x9A\xA2 e\xCC\x81 A\xE2\x80\x8B"
         "B\xC2\xA0\xEF\xBB\xBF\t\r\n\xC2\xAD",
         0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        const auto found = TextConversion::FindRefusedCharacter(c.text);
        ASSERT_EQ(found.has_value(), c.line != 0);
        if (found) {
            EXPECT_EQ(found->line, c.line);
            EXPECT_EQ(found->column, c.column);
            EXPECT_EQ(found->what.rfind(c.what, 0), 0U) << found->what;
        }
    }
    // A text of another code page is held to the same rule: its NUL and control bytes are found,
    // its own characters above ASCII are characters.
    TextConversion::SetDefaultCodePage("windows-1252");
    EXPECT_FALSE(TextConversion::FindRefusedCharacterInCodePage("A\x85\xE9\xA0"));
    EXPECT_EQ(TextConversion::FindRefusedCharacterInCodePage("\xE9\n\xE9\x7F")->column, 2U);
    EXPECT_EQ(TextConversion::FindRefusedCharacterInCodePage("\xE9\0"s)->what,
              "a NUL byte, which no text holds");
    TextConversion::SetDefaultCodePage("UTF-8");
}

} // namespace
