// Outside text in log lines: cut and escaped.
#include "base/log/LoggedText.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Control bytes, DEL and backslash become escapes. Bytes from 0x80 up, here the UTF-8 "é", pass
// unchanged.
TEST(LoggedText, EscapesEveryByteThatCouldEndOrForgeALine)
{
    EXPECT_EQ(ProgramLog::LoggedText("a\nb\r\tc\\d\x01\x7f\xc3\xa9"), "a\\nb\\r\\tc\\\\d\\x01\\x7f\xc3\xa9");
    EXPECT_EQ(ProgramLog::LoggedText(""), "");
}

// 100 MiB is 104857600 bytes. The text is cut to kMaxLoggedText characters and followed by its
// full length. A text of exactly the limit is left alone.
TEST(LoggedText, LongTextIsCutAndItsLengthTold)
{
    const std::string text(100 * 1024 * 1024, 'x');
    const std::string logged = ProgramLog::LoggedText(text);
    EXPECT_EQ(logged, std::string(ProgramLog::kMaxLoggedText, 'x') + "... (104857600 bytes)");
    const std::string exact(ProgramLog::kMaxLoggedText, 'y');
    EXPECT_EQ(ProgramLog::LoggedText(exact), exact);
}

} // namespace
