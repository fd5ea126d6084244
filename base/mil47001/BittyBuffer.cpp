/*
 * Packs and unpacks bit fields against a VarBuffer, one byte at a time. The reader holds the
 * loaded byte in current_ and counts its used bits. A count of 8 means the next bit needs a new
 * byte from position_, which is why SkipToByteBoundary only sets the count. The writer gathers
 * bits in current_ and emits a byte through Put only when a ninth bit arrives or on Flush.
 * Multi-bit calls loop over the single-bit ones and stop at the first failure.
 */
#include "base/mil47001/BittyBuffer.h"

#include "base/mil47001/Mil47001ResultList.h"

namespace Mil47001 {

int BittyBufferReader::ReadBit(bool& bit) noexcept
{
    bit = false;
    if (bitCount_ == 8) {
        // Once the input has ended, every later read fails too: the position never moves on.
        if (exhausted_ || input_.GetByte(position_, current_) != 0) {
            // Once this is set, later calls skip GetByte and fail straight away, so the position
            // never moves on.
            exhausted_ = true;
            results_.AddInputTooShort();
            return VARBUFFER_END_OF_DATA;
        }
        ++position_;
        bitCount_ = 0;
    }
    // Bits come out low bit first, so the byte 0x14 yields 0, 0, 1, 0, 1.
    bit = ((current_ >> bitCount_) & 1U) != 0;
    ++bitCount_;
    return 0;
}

int BittyBufferReader::ReadBits(int count, int& value) noexcept
{
    value = 0;
    unsigned int bits = 0;
    // Bit i of the result is the i-th bit read, and a count above 24 reads only 24 bits.
    for (int i = 0; i < count && i < 24; ++i) {
        bool bit = false;
        if (int rc = ReadBit(bit); rc != 0) {
            return rc;
        }
        bits |= static_cast<unsigned int>(bit) << i;
    }
    value = static_cast<int>(bits);
    return 0;
}

int BittyBufferReader::ReadNumber(int count) noexcept
{
    int value = 0;
    // At most 24 bits are read, so the value is never negative and -1 can mark the end of input.
    return ReadBits(count, value) == 0 ? value : -1;
}

bool BittyBufferReader::ReadFlag() noexcept
{
    bool bit = false;
    // The return code is dropped because a failed ReadBit has already cleared the bit to false.
    ReadBit(bit);
    return bit;
}

int BittyBufferWriter::Put(unsigned char byte) noexcept
{
    int rc = output_.PutByte(position_, byte);
    if (rc != 0) {
        failed_ = true;
        return rc;
    }
    ++position_;
    return 0;
}

int BittyBufferWriter::WriteBit(bool bit) noexcept
{
    // A byte goes out only when a ninth bit needs room, so the last bits stay in current_ until
    // Flush.
    if (bitCount_ == 8) {
        if (int rc = Put(current_); rc != 0) {
            return rc;
        }
        current_ = 0;
        bitCount_ = 0;
    }
    if (bit) {
        current_ = static_cast<unsigned char>(current_ | (1U << bitCount_));
    }
    ++bitCount_;
    return 0;
}

int BittyBufferWriter::WriteBits(int count, int value) noexcept
{
    auto bits = static_cast<unsigned int>(value);
    for (int i = 0; i < count && i < 31; ++i) {
        if (int rc = WriteBit(((bits >> i) & 1U) != 0); rc != 0) {
            return rc;
        }
    }
    return 0;
}

int BittyBufferWriter::Flush() noexcept
{
    // With no pending bits nothing is put, so a second Flush adds no empty byte.
    if (bitCount_ != 0) {
        if (int rc = Put(current_); rc != 0) {
            return rc;
        }
        current_ = 0;
        bitCount_ = 0;
    }
    return 0;
}

int BittyBufferWriter::WriteBytes(const unsigned char* bytes, std::size_t length) noexcept
{
    if (int rc = Flush(); rc != 0) {
        return rc;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (int rc = Put(bytes[i]); rc != 0) {
            return rc;
        }
    }
    return 0;
}

} // namespace Mil47001
