// A growable byte buffer: the output of the MIL-STD-2045-47001 encoder (grows in blocks of 256
// zero bytes as bytes are put) or a copy of the decoder's input (reads stop at its end).
#pragma once

#include <cstddef>
#include <vector>

namespace Mil47001 {

constexpr int VARBUFFER_OUT_OF_MEMORY = -28601;
constexpr int VARBUFFER_END_OF_DATA = -28602;

class VarBuffer
{
public:
    static constexpr std::size_t kBlockSize = 256;

    // An output buffer of 256 zero bytes. Throws std::bad_alloc when that cannot be had.
    VarBuffer();
    // An input buffer holding a copy of the bytes. Throws std::bad_alloc.
    static VarBuffer FromInput(const unsigned char* bytes, std::size_t length);

    // Puts a byte at a position, growing the buffer to ((pos + 1) / 256 + 1) * 256 bytes when it
    // is too small. Returns 0, or VARBUFFER_OUT_OF_MEMORY (logged) when it cannot grow.
    int PutByte(std::size_t pos, unsigned char byte) noexcept;
    // Returns 0 with the byte, or VARBUFFER_END_OF_DATA when pos is not below Length().
    int GetByte(std::size_t pos, unsigned char& byte) const noexcept;

    // Highest index written + 1, or 0 when nothing was written.
    std::size_t Length() const noexcept { return hasData_ ? highest_ + 1 : 0; }
    std::size_t Capacity() const noexcept { return data_.size(); }
    const unsigned char* Data() const noexcept { return data_.data(); }

private:
    std::vector<unsigned char> data_;
    std::size_t highest_ = 0;
    bool hasData_ = false;
};

} // namespace Mil47001
