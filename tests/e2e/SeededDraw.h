// The draws of the message generator from a seed, the same with every compiler and standard
// library: the raw numbers of std::mt19937_64 (a sequence the C++ standard fixes) mapped to ranges
// and chances here, since the library's distributions map them differently from one library to
// the next. Not thread-safe: one per generated message.
#pragma once

#include <cstdint>
#include <random>

namespace E2e {

class SeededDraw
{
public:
    explicit SeededDraw(std::uint64_t seed) : engine_(seed) {}

    // A whole number in [low, high], each equally likely (low when high is not above it): the raw
    // number's remainder by the count of numbers, drawing again while the raw number falls in the
    // short last span below 2^64 that the count does not fill.
    std::int64_t Between(std::int64_t low, std::int64_t high)
    {
        if (low >= high) {
            return low;
        }
        const std::uint64_t count = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) + 1;
        if (count == 0) { // the whole 64-bit range
            return static_cast<std::int64_t>(engine_());
        }
        const std::uint64_t shortSpan = (0 - count) % count; // 2^64 mod count
        std::uint64_t raw = engine_();
        while (raw < shortSpan) {
            raw = engine_();
        }
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + raw % count);
    }

    // True with the chance p: the raw number's top 53 bits as a fraction in [0, 1), below p.
    bool Chance(double p)
    {
        constexpr double kUnit = 1.0 / 9007199254740992.0; // 2^-53
        return static_cast<double>(engine_() >> 11) * kUnit < p;
    }

private:
    std::mt19937_64 engine_;
};

} // namespace E2e
