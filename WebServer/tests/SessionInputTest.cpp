// The exact forms of session values from a browser.
#include "WebServer/Sessions/SessionInput.h"

#include <gtest/gtest.h>

namespace TealProxy::HttpServer {
namespace {

TEST(SessionInputTest, KeysAndIds)
{
    // A valid key is exactly 16 characters; 15 or 17 characters, a dot, a relative path, a
    // non-ASCII byte or a space each fail.
    EXPECT_TRUE(IsValidSessionKey("AbCdEfGh12345678"));
    for (const char* bad : {"", "AbCdEfGh1234567", "AbCdEfGh123456789", "AbCdEfGh1234567.",
                            "../../../home/u1", "AbCdEfGh1234567\xc3", "AbCdEf h12345678"}) {
        EXPECT_FALSE(IsValidSessionKey(bad)) << bad;
    }
    EXPECT_TRUE(IsValidSessionId("1"));
    EXPECT_TRUE(IsValidSessionId("123456789"));
    // Ids are bare decimal digits, at most nine of them, so ten digits, a sign, a space, a path or
    // a hex prefix fail.
    for (const char* bad : {"", "1234567890", "-1", "+1", " 1", "1/../x", "0x1"}) {
        EXPECT_FALSE(IsValidSessionId(bad)) << bad;
    }
}

TEST(SessionInputTest, Numbers)
{
    EXPECT_EQ(ParseUnsigned32("0"), 0U);
    EXPECT_EQ(ParseUnsigned32("4294967295"), 4294967295U);
    // 4294967296 is one past the largest 32-bit value and is refused rather than wrapped.
    for (const char* bad : {"", "4294967296", "12345678901", "-1", "1 ", "1e3", "abc"}) {
        EXPECT_FALSE(ParseUnsigned32(bad)) << bad;
    }
    EXPECT_EQ(ParseClampedUnsigned32("60000"), 60000U);
    // The clamped parse saturates at 4294967295 instead of failing, and leading zeros don't
    // overflow it.
    EXPECT_EQ(ParseClampedUnsigned32("17179871000"), 4294967295U);
    EXPECT_EQ(ParseClampedUnsigned32("000000000000000007"), 7U);
    EXPECT_FALSE(ParseClampedUnsigned32("12a"));
    EXPECT_FALSE(ParseClampedUnsigned32(""));
}

} // namespace
} // namespace TealProxy::HttpServer
