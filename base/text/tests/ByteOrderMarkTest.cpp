/*
 * Tests DetectByteOrderMark by writing raw bytes to a scratch file, then checking the returned
 * mark code and the content left once the mark is removed; a further test checks the exception for
 * a missing file.
 */
#include "base/text/ByteOrderMark.h"

#include "base/errors/Exception.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

using TextConversion::BomNone;
using TextConversion::BomUtf16BigEndian;
using TextConversion::BomUtf16LittleEndian;
using TextConversion::BomUtf32BigEndian;
using TextConversion::BomUtf32LittleEndian;
using TextConversion::BomUtf8;
using TextConversion::DetectByteOrderMark;

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

class DetectByteOrderMarkTest : public ::testing::Test
{
protected:
    // Overwrites the same scratch file on each call; the temporary stream closes at the end of the
    // statement, so the bytes are flushed before DetectByteOrderMark reads them.
    int Detect(const std::string& bytes, std::string& content)
    {
        std::ofstream(path_, std::ios::binary) << bytes;
        return DetectByteOrderMark(path_.string(), content);
    }

    const TestSupport::ScratchFolder scratch_{"teal-bom"};
    const fs::path path_ = scratch_ / "marked.txt";
};

TEST_F(DetectByteOrderMarkTest, RecognisesAndRemovesTheMark)
{
    struct Case
    {
        std::string bytes;
        int code;
        std::string rest;
    };
    // The s suffix keeps embedded NUL bytes that a plain literal would cut short; a two-byte
    // prefix of the UTF-8 mark counts as no mark.
    const std::vector<Case> cases{
        {"\x00\x00\xFE\xFF\x00\x00\x00\x41"s, BomUtf32BigEndian, "\x00\x00\x00\x41"s},
        {"\xFF\xFE\x00\x00"s, BomUtf32LittleEndian, ""},          // wins over the UTF-16 mark it begins with
        {"\xFF\xFE\x41\x00"s, BomUtf16LittleEndian, "\x41\x00"s}, // looks like UTF-32 only by its first bytes
        {"\xFE\xFF\x00\x41"s, BomUtf16BigEndian, "\x00\x41"s},
        {"\xEF\xBB\xBF\x41"s, BomUtf8, "A"},
        {"\xEF\xBB\xBF"s, BomUtf8, ""},
        {"\xEF\xBB"s, BomNone, "\xEF\xBB"s},
        {"A", BomNone, "A"},
        {"", BomNone, ""},
    };
    for (const Case& c : cases) {
        // Seeded so that each case also checks that content is replaced, not appended to.
        std::string content = "previous";
        EXPECT_EQ(Detect(c.bytes, content), c.code) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(content, c.rest) << ::testing::PrintToString(c.bytes);
    }
}

TEST_F(DetectByteOrderMarkTest, MissingFileThrowsTheIOKind)
{
    std::string content;
    EXPECT_THROW(DetectByteOrderMark((path_.string() + ".missing"), content), TEAL::IOException);
}

} // namespace
