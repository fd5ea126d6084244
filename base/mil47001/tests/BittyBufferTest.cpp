/*
 * Tests the growable byte buffer, the bit writer and reader built over it, and the text and
 * date-time field codecs. The writer packs fields least significant bit first and Flush completes
 * the last partial byte. The reader draws from a VarBuffer and reports a short input once to the
 * Mil47001ResultList it is given.
 */
#include "base/mil47001/BittyBuffer.h"

#include "base/mil47001/Mil47001FieldCodec.h"
#include "base/mil47001/Mil47001ResultList.h"
#include "base/mil47001/VarBuffer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Mil47001;

namespace {

std::vector<unsigned char> BytesOf(const VarBuffer& buffer)
{
    return {buffer.Data(), buffer.Data() + buffer.Length()};
}

TEST(VarBufferTest, GrowsInBlocksAndStopsReadsAtTheEnd)
{
    VarBuffer out;
    // A new buffer starts as one zeroed 256-byte block with nothing written, so its length is 0.
    EXPECT_EQ(out.Capacity(), 256u);
    EXPECT_EQ(out.Length(), 0u);
    EXPECT_EQ(out.PutByte(1000, 0xAB), 0);
    EXPECT_EQ(out.Capacity(), 1024u); // ((1000 + 1) / 256 + 1) * 256
    EXPECT_EQ(out.Length(), 1001u);
    EXPECT_EQ(out.PutByte(3, 7), 0);
    EXPECT_EQ(out.Length(), 1001u);
    EXPECT_EQ(out.Data()[3], 7);
    EXPECT_EQ(out.Data()[999], 0);

    const unsigned char bytes[] = {1, 2};
    VarBuffer in = VarBuffer::FromInput(bytes, sizeof bytes);
    unsigned char b = 0;
    EXPECT_EQ(in.GetByte(1, b), 0);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(in.GetByte(2, b), VARBUFFER_END_OF_DATA);
    // An empty input, even a null pointer with length 0, reads as end of data at position 0.
    EXPECT_EQ(VarBuffer::FromInput(nullptr, 0).GetByte(0, b), VARBUFFER_END_OF_DATA);
}

TEST(BittyBufferTest, FieldsGoLeastSignificantBitFirst)
{
    VarBuffer out;
    BittyBufferWriter writer(out);
    writer.WriteBits(4, 4);
    writer.WriteBits(1, 1);
    writer.Flush();
    // The 4-bit value 4 fills the low bits as 0x04, and the 1-bit value 1 lands at bit 4 as 0x10,
    // which together give 0x14.
    EXPECT_EQ(BytesOf(out), std::vector<unsigned char>{0x14});

    // A field that spans bytes: 3 bits 0b101, then 12 bits 0xABC.
    VarBuffer out2;
    BittyBufferWriter writer2(out2);
    writer2.WriteBits(3, 5);
    writer2.WriteBits(12, 0xABC);
    // The 3 + 12 = 15 bits use two bytes, and WriteBytes starts on a fresh byte. So 'Z' is byte 2
    // and the length is 3.
    writer2.WriteBytes(reinterpret_cast<const unsigned char*>("Z"), 1);
    ASSERT_EQ(out2.Length(), 3u);
    EXPECT_EQ(out2.Data()[2], 'Z');

    Mil47001ResultList results;
    BittyBufferReader reader(out2, results);
    int value = 0;
    EXPECT_EQ(reader.ReadBits(3, value), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(reader.ReadBits(12, value), 0);
    EXPECT_EQ(value, 0xABC);
    // After 15 bits the reader is inside byte 1. Skipping to the boundary moves it to byte 2,
    // where 'Z' was written.
    reader.SkipToByteBoundary();
    EXPECT_EQ(reader.BytePosition(), 2u);
    EXPECT_EQ(reader.ReadBits(8, value), 0);
    EXPECT_EQ(value, 'Z');
    EXPECT_FALSE(results.Failed());
}

TEST(BittyBufferTest, ReadsPastTheEndYieldZeroAndReportOnce)
{
    const unsigned char bytes[] = {0xFF};
    VarBuffer in = VarBuffer::FromInput(bytes, 1);
    Mil47001ResultList results;
    BittyBufferReader reader(in, results);
    int value = 0;
    EXPECT_EQ(reader.ReadBits(6, value), 0);
    // Six of the 8 bits were read, so 4 more would run past the single byte. The read fails and
    // yields 0.
    EXPECT_EQ(reader.ReadBits(4, value), VARBUFFER_END_OF_DATA);
    EXPECT_EQ(value, 0);
    // Later reads keep failing, giving -1 for a number and false for a flag. Yet the list holds a
    // single 10001 record, because AddInputTooShort reports only once.
    EXPECT_EQ(reader.ReadNumber(3), -1);
    EXPECT_FALSE(reader.ReadFlag());
    EXPECT_EQ(results.FirstCode(), 10001);
    EXPECT_EQ(results.Records().size(), 1u);
}

// Encodes one text field into a fresh buffer and returns its bytes up to Length(), after Flush has
// completed the final byte.
std::vector<unsigned char> EncodeText(const std::string& text, std::size_t maxChars)
{
    VarBuffer out;
    BittyBufferWriter writer(out);
    WriteMil47001Text(writer, text, maxChars);
    writer.Flush();
    return BytesOf(out);
}

TEST(Mil47001FieldCodecTest, TextsEndWithTheTerminatorUnlessFull)
{
    // "ABC": three 7-bit characters, then 127: 28 bits in 4 bytes.
    std::vector<unsigned char> abc = EncodeText("ABC", 64);
    ASSERT_EQ(abc.size(), 4u);
    // Reassembles the bytes least significant first, so each 7-bit character can be masked out in
    // the order it was written.
    unsigned long bits = 0;
    for (std::size_t i = 0; i < abc.size(); ++i) {
        bits |= static_cast<unsigned long>(abc[i]) << (8 * i);
    }
    EXPECT_EQ(bits & 0x7F, 'A');
    EXPECT_EQ((bits >> 7) & 0x7F, 'B');
    EXPECT_EQ((bits >> 14) & 0x7F, 'C');
    EXPECT_EQ((bits >> 21) & 0x7F, 127u);

    std::string full(64, 'N');
    // 448 bits are exactly 56 bytes. A terminator would make 455 bits, which is 57 bytes.
    EXPECT_EQ(EncodeText(full, 64).size(), 56u); // 64 * 7 bits, no terminator

    // Read back: a full text stops at its capacity and leaves the following bits alone.
    VarBuffer out;
    BittyBufferWriter writer(out);
    WriteMil47001Text(writer, full, 64);
    writer.WriteBits(7, 'Q');
    writer.Flush();
    Mil47001ResultList results;
    BittyBufferReader reader(out, results);
    // Holds 64 characters plus the terminator that the read leaves after a full text.
    char name[65];
    ReadMil47001Text(reader, name);
    EXPECT_EQ(std::string(name), full);
    EXPECT_EQ(reader.ReadNumber(7), 'Q');

    // A text cut short by the end of the input is still terminated inside its array.
    std::vector<unsigned char> cut = EncodeText("HELLO", 64);
    // "HELLO" takes 35 bits plus 7 for the terminator. Keeping 2 bytes (16 bits) leaves two whole
    // characters, so the third character read runs out.
    cut.resize(2);
    VarBuffer in = VarBuffer::FromInput(cut.data(), cut.size());
    BittyBufferReader shortReader(in, results);
    ReadMil47001Text(shortReader, name);
    EXPECT_EQ(std::string(name), "HE");
}

TEST(Mil47001FieldCodecTest, DateTimeGroupsKeepTheirYear)
{
    struct Case
    {
        int year;
        int decoded;
    };
    // The first byte carries only year % 100 in its low 7 bits (2009 gives 9, 1997 gives 97), yet
    // every year must decode back unchanged.
    for (auto [year, decoded] : {Case{2009, 2009}, Case{1997, 1997}, Case{2094, 2094}, Case{1995, 1995}}) {
        Mil47001Dtg dtg{59, 30, 23, 31, 12, year, 4095};
        VarBuffer out;
        BittyBufferWriter writer(out);
        Mil47001ResultList results;
        WriteMil47001Dtg(writer, dtg, true, 10034, results);
        writer.Flush();
        EXPECT_FALSE(results.Failed());
        EXPECT_EQ(out.Data()[0] & 0x7F, year % 100);

        BittyBufferReader reader(out, results);
        Mil47001Dtg back;
        ReadMil47001Dtg(reader, back, true);
        dtg.year = decoded;
        EXPECT_EQ(back, dtg) << year;
    }
    // Two-digit years map to a full year, so 0 gives 2000 and 97 gives 1997. A value of 100 or
    // more comes back unchanged, as 120 shows.
    EXPECT_EQ(Mil47001FullYear(0), 2000);
    EXPECT_EQ(Mil47001FullYear(97), 1997);
    EXPECT_EQ(Mil47001FullYear(120), 120);

    // An incomplete group reports its code and writes only the extension indicator.
    Mil47001Dtg incomplete{0, 0, 0, 1, 1, -1, -1};
    VarBuffer out;
    BittyBufferWriter writer(out);
    Mil47001ResultList results;
    WriteMil47001Dtg(writer, incomplete, true, 10035, results);
    writer.Flush();
    EXPECT_EQ(results.FirstCode(), 10035);
    // The single indicator bit still takes one whole byte once Flush has run.
    EXPECT_EQ(out.Length(), 1u);
}

} // namespace
