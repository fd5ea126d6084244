#include "base/text/ByteOrderMark.h"

#include "base/errors/Exception.h"
#include "base/text/CodePage.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

using TextConversion::BomNone;
using TextConversion::BomTextToCodePage;
using TextConversion::BomUtf16BigEndian;
using TextConversion::BomUtf16LittleEndian;
using TextConversion::BomUtf32BigEndian;
using TextConversion::BomUtf32LittleEndian;
using TextConversion::BomUtf8;
using TextConversion::DetectByteOrderMark;
using TextConversion::SetDefaultCodePage;

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

TEST(ByteOrderMarkTest, BomTextIsDecodedIntoTheCodePage)
{
    struct Case
    {
        std::string bytes;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"\xFF\xFE\x41\x00\x42\x00"s, "AB"},                                        // UTF-16 little-endian
        {"\xFE\xFF\x00\x41"s, "A"},                                                 // UTF-16 big-endian
        {"\xEF\xBB\xBF\x41"s, "A"},                                                 // UTF-8
        {"AB", "AB"},                                                               // no mark: unchanged
        {"\xFF\xFE\x41\x00\x42"s, "A"},                                             // odd last byte ignored
        {"\xFE\xFF\xD8\x3D\xDE\x00"s, "\xF0\x9F\x98\x80"},                          // surrogate pair
        {"\xFF\xFE\xFC\x00"s, "\xC3\xBC"},                                          // into UTF-8, the default
        {"\x00\x00\xFE\xFF\x00\x00\x00\x41"s, "\x00\x00\xFE\xFF\x00\x00\x00\x41"s}, // UTF-32: not decoded
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BomTextToCodePage(c.bytes), c.expected) << ::testing::PrintToString(c.bytes);
    }
}

TEST(ByteOrderMarkTest, BomTextFollowsTheConfiguredCodePage)
{
    SetDefaultCodePage("windows-1252");
    const std::string converted = BomTextToCodePage("\xFF\xFE\xFC\x00\xAC\x20"s);
    SetDefaultCodePage("UTF-8");
    EXPECT_EQ(converted, "\xFC\x80");
}

class DetectByteOrderMarkTest : public ::testing::Test
{
protected:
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
