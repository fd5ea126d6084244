// Bit reader and writer over a VarBuffer for the MIL-STD-2045-47001 coding: bits are used from
// the least significant upward within a byte, and a field of n bits goes least significant first
// (a 4-bit 4 then a 1-bit 1 is the byte 0x14).
#pragma once

#include "base/mil47001/VarBuffer.h"

#include <cstddef>

namespace Mil47001 {

class Mil47001ResultList;

class BittyBufferReader
{
public:
    // Read failures are reported to the list as "input too short", once.
    BittyBufferReader(const VarBuffer& input, Mil47001ResultList& results) noexcept
        : input_(input), results_(results)
    {
    }

    // Each returns 0, or VARBUFFER_END_OF_DATA with the value 0 (false) when the input ended.
    int ReadBit(bool& bit) noexcept;
    int ReadBits(int count, int& value) noexcept; // count 0 to 24

    // Reads that give -1 (numbers) or false (flags) when the input ended, for optional fields.
    int ReadNumber(int count) noexcept;
    bool ReadFlag() noexcept;

    // Drops the unread bits of the current byte.
    void SkipToByteBoundary() noexcept { bitCount_ = 8; }
    // The first byte not yet (partly) read.
    std::size_t BytePosition() const noexcept { return position_; }

private:
    const VarBuffer& input_;
    Mil47001ResultList& results_;
    std::size_t position_ = 0;
    unsigned char current_ = 0;
    int bitCount_ = 8; // 8: no byte loaded
    bool exhausted_ = false;
};

class BittyBufferWriter
{
public:
    explicit BittyBufferWriter(VarBuffer& output) noexcept : output_(output) {}

    // Each returns 0 or VARBUFFER_OUT_OF_MEMORY; a failure is also kept in Failed().
    int WriteBit(bool bit) noexcept;
    int WriteBits(int count, int value) noexcept; // the low count bits, count 0 to 31
    // Puts a partly filled byte; afterwards the writer is at a byte boundary.
    int Flush() noexcept;
    // Flushes, then puts whole bytes.
    int WriteBytes(const unsigned char* bytes, std::size_t length) noexcept;

    std::size_t BytePosition() const noexcept { return position_; }
    bool Failed() const noexcept { return failed_; }

private:
    int Put(unsigned char byte) noexcept;

    VarBuffer& output_;
    std::size_t position_ = 0;
    unsigned char current_ = 0;
    int bitCount_ = 0;
    bool failed_ = false;
};

} // namespace Mil47001
