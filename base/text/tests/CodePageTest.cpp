#include "base/text/CodePage.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <unicode/unistr.h>
#include <utility>
#include <vector>

using TextConversion::CodePageToUtf8;
using TextConversion::CodePageToWide;
using TextConversion::MoveCodePageToUtf8;
using TextConversion::SetDefaultCodePage;
using TextConversion::Utf8ToCodePage;
using TextConversion::WideToCodePage;

namespace {

// Restores the UTF-8 default after each test, whatever the test set.
class CodePageTest : public ::testing::Test
{
protected:
    void TearDown() override { SetDefaultCodePage("UTF-8"); }
};

struct RoundTrip
{
    const char* codePage;
    std::string native;  // bytes in that code page
    std::string utf8;    // the same text in UTF-8
    std::u16string wide; // and in UTF-16
};

TEST_F(CodePageTest, RoundTripsThroughUtf8AndUtf16)
{
    const std::vector<RoundTrip> cases{
        {"UTF-8", "", "", u""},
        {"UTF-8", "M\xC3\xBCl", "M\xC3\xBCl", u"M\u00FCl"},
        {"UTF-8", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", u"\U0001F600"}, // outside the BMP: a surrogate pair
        {"windows-1252", "\x4D\xFC\x6C", "\x4D\xC3\xBC\x6C", u"M\u00FCl"},
        {"windows-1252", "\x80 \x9F", "\xE2\x82\xAC \xC5\xB8", u"\u20AC \u0178"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(std::string(c.codePage) + " " + c.utf8);
        SetDefaultCodePage(c.codePage);
        EXPECT_EQ(CodePageToUtf8(c.native), c.utf8);
        EXPECT_EQ(Utf8ToCodePage(c.utf8), c.native);
        EXPECT_EQ(CodePageToWide(c.native), c.wide);
        EXPECT_EQ(WideToCodePage(c.wide), c.native);
    }
}

TEST_F(CodePageTest, NamedSourceCodePageIgnoresTheDefault)
{
    EXPECT_EQ(CodePageToUtf8("\xFC", "windows-1252"), "\xC3\xBC");
    EXPECT_EQ(CodePageToUtf8("\xC3\xBC", ""), "\xC3\xBC");
}

TEST_F(CodePageTest, LossyInputIsSubstitutedAndNulEndsTheResult)
{
    EXPECT_EQ(CodePageToUtf8("a\xFF"
                             "b"),
              "a\xEF\xBF\xBD"
              "b"); // invalid UTF-8 byte -> U+FFFD
    EXPECT_EQ(CodePageToUtf8(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(WideToCodePage(std::u16string(u"ab\0cd", 5)), "ab");

    SetDefaultCodePage("windows-1252");
    EXPECT_EQ(Utf8ToCodePage("\xE4\xB8\xAD"), "\x1A"); // not in the code page -> its substitute
}

// ICU's own UTF-8 clean-up (U+FFFD for each maximal ill-formed part), the reference for a UTF-8
// to UTF-8 conversion, cut at the first NUL.
std::string IcuCleanUtf8(const std::string& bytes)
{
    std::string cleaned;
    icu::UnicodeString::fromUTF8(bytes).toUTF8String(cleaned);
    return cleaned.substr(0, cleaned.find('\0'));
}

// UTF-8 to UTF-8 skips ICU for well-formed text; every other text must still come out as ICU
// would make it.
TEST_F(CodePageTest, Utf8ToUtf8KeepsWellFormedTextAndCleansTheRest)
{
    const std::vector<std::string> cases{
        "plain ascii",
        "\xEF\xBB\xBF"
        "byte order mark kept",
        "\xEF\xBF\xBE \xF4\x8F\xBF\xBF", // noncharacter and the last code point: well-formed
        "a\xED\xA0\x80"
        "b", // a surrogate
        "a\xC0\xAF"
        "b", // overlong
        "a\xF4\x90\x80\x80"
        "b", // past U+10FFFF
        "a\x80"
        "b",                            // a lone continuation byte
        "ab\xE4\xB8",                   // cut short at the end
        "ab\xF0\x9F\x98",               // cut short, four-byte form
        std::string("ab\0\xC3\xBC", 5), // NUL ends the text
        std::string(5000, 'x') + "\xE4\xB8\xAD" + std::string(5000, 'y'),
        // Inside and across the eight-byte runs that are checked at once.
        std::string("0123456789abc\0defghijklmnop", 27),
        "0123456789abc\x80"
        "defghijklmnop",
        "01234567\xE4\xB8\xAD"
        "89abcdefgh\xC3",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        const std::string expected = IcuCleanUtf8(text);
        EXPECT_EQ(CodePageToUtf8(text), expected);
        EXPECT_EQ(CodePageToUtf8(text, "utf8"), expected);
        EXPECT_EQ(Utf8ToCodePage(text), expected);
        EXPECT_EQ(MoveCodePageToUtf8(text), expected);
    }
    EXPECT_EQ(CodePageToUtf8("a\xED\xA0\x80"), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(CodePageTest, ATextHandedOverComesBackItselfWhenNothingChanges)
{
    std::string clean(100000, 'x');
    const char* const bytes = clean.data();
    EXPECT_EQ(MoveCodePageToUtf8(std::move(clean)).data(), bytes);

    SetDefaultCodePage("windows-1252");
    EXPECT_EQ(MoveCodePageToUtf8("\x4D\xFC\x6C"), "\x4D\xC3\xBC\x6C");
}

TEST_F(CodePageTest, UnknownCodePageFailsToCreateAConverter)
{
    for (const auto& convert : {+[] { SetDefaultCodePage("no-such-code-page"); },
                                +[] { CodePageToUtf8("x", "no-such-code-page"); }}) {
        try {
            convert();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Create CodePage Converter failed.");
        }
    }
    EXPECT_EQ(CodePageToUtf8("\xC3\xBC"), "\xC3\xBC") << "a failed change keeps the default";
}

// Each thread has its own converters; shared ones would corrupt each other's state.
TEST_F(CodePageTest, ConcurrentConversionsStayCorrect)
{
    constexpr int threadCount = 8;
    constexpr int rounds = 10000;
    std::vector<int> failures(threadCount, 0);
    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &failures] {
            const std::string utf8 = "T" + std::to_string(t) + " \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
            const std::u16string wide = u"T" + std::u16string(1, u'0' + t) + u" \u00E4\u20AC\U0001F600";
            for (int i = 0; i < rounds; ++i) {
                if (CodePageToUtf8(utf8) != utf8 || CodePageToWide(utf8) != wide ||
                    WideToCodePage(wide) != utf8 || CodePageToUtf8("\xE4", "windows-1252") != "\xC3\xA4") {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < threadCount; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
}

} // namespace
