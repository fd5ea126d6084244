// Bit writer and reader for VMF user data: bits packed least significant first into bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Forms::Engine {

class BitWriter
{
public:
    void Put(std::uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i) {
            if (count_ % 8 == 0) {
                bytes_.push_back('\0');
            }
            if ((value >> i) & 1u) {
                bytes_.back() =
                    static_cast<char>(static_cast<unsigned char>(bytes_.back()) | (1u << (count_ % 8)));
            }
            ++count_;
        }
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::size_t count_ = 0;
};

class BitReader
{
public:
    explicit BitReader(std::string_view bytes) : bytes_(bytes) {}

    // False when the input ends first.
    bool Get(int bits, std::uint32_t& value)
    {
        if (pos_ + static_cast<std::size_t>(bits) > bytes_.size() * 8) {
            return false;
        }
        value = 0;
        for (int i = 0; i < bits; ++i, ++pos_) {
            if ((static_cast<unsigned char>(bytes_[pos_ / 8]) >> (pos_ % 8)) & 1u) {
                value |= 1u << i;
            }
        }
        return true;
    }

    // True when what is left is the zero padding of the last byte only.
    bool OnlyPaddingLeft() const
    {
        std::size_t total = bytes_.size() * 8;
        if (total - pos_ >= 8) {
            return false;
        }
        for (std::size_t p = pos_; p < total; ++p) {
            if ((static_cast<unsigned char>(bytes_[p / 8]) >> (p % 8)) & 1u) {
                return false;
            }
        }
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

} // namespace Forms::Engine
