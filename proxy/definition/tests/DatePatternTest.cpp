/*
 * Tests ConvertDatePattern against one fixed instant: token replacement in UTC, local time, and
 * over-long or empty patterns.
 */
#include "proxy/definition/DatePattern.h"

#include <ctime>
#include <gtest/gtest.h>

using TealProxy::ConvertDatePattern;

namespace {

// 2026-12-13 08:09:10 UTC.
std::time_t Instant()
{
    std::tm t{};
    t.tm_year = 2026 - 1900;
    // tm_mon counts from 0, so 11 is December; timegm reads the fields as UTC.
    t.tm_mon = 11;
    t.tm_mday = 13;
    t.tm_hour = 8;
    t.tm_min = 9;
    t.tm_sec = 10;
    return timegm(&t);
}

} // namespace

TEST(DatePattern, TokensAreReplacedOnceEachInTableOrder)
{
    struct Case
    {
        const char* pattern;
        const char* expected;
    };
    // Each token is replaced once, so "DD/DD" keeps its second DD. "MM" is the month and "mm" the
    // minutes, and "%%" becomes "%".
    const Case cases[] = {
        {"DDMMMYYYY", "13DEC2026"}, {"YYYYMMDDhhmmssZ", "20261213080910Z"}, {"DD/DD", "13/DD"},
        {"MM-mm", "12-09"},         {"no tokens here", "no tokens here"},   {"100%%", "100%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertDatePattern(c.pattern, true, Instant()), c.expected) << c.pattern;
    }
}

TEST(DatePattern, LocalTimeUsesTheLocalClockAndZoneLetter)
{
    std::time_t now = Instant();
    std::tm local{};
    localtime_r(&now, &local);
    char expected[64];
    std::strftime(expected, sizeof expected, "%d%H%M", &local);
    std::string text = ConvertDatePattern("DDhhmmZ", false, now);
    // Only the first six characters are compared, because the seventh, the zone letter, depends on
    // the machine's zone.
    ASSERT_EQ(text.size(), 7U);
    EXPECT_EQ(text.substr(0, 6), expected);
}

TEST(DatePattern, TextTooLongForTheBufferGivesEmpty)
{
    EXPECT_EQ(ConvertDatePattern(std::string(600, 'x'), true, Instant()), "");
    EXPECT_EQ(ConvertDatePattern("", true, Instant()), "");
}
