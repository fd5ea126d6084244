// The generator's draws are one and the same with every compiler and standard library: the
// numbers a seed gives are written down here, and the mapping keeps every number of a range
// equally likely.
#include "tests/e2e/SeededDraw.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <vector>

namespace {

using E2e::SeededDraw;

// The library's own distributions give 9 0 0 3 0 8 of seed 502 with one standard library and
// 1 7 8 7 3 4 with another; these numbers are the raw sequence's, which the standard fixes.
TEST(SeededDraw, ASeedDrawsTheSameNumbersEverywhere)
{
    SeededDraw draw(502);
    std::vector<std::int64_t> digits(6);
    for (std::int64_t& digit : digits) {
        digit = draw.Between(0, 9);
    }
    EXPECT_EQ(digits, (std::vector<std::int64_t>{2, 0, 3, 3, 8, 9}));
    std::vector<bool> chances(4);
    for (std::size_t i = 0; i < chances.size(); ++i) {
        chances[i] = draw.Chance(0.5);
    }
    EXPECT_EQ(chances, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(draw.Between(-5, 5), 4);
    EXPECT_EQ(
        draw.Between(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()),
        -2127421135717930188);
}

TEST(SeededDraw, EveryNumberOfARangeIsEquallyLikely)
{
    // 2/3 of all 64-bit numbers: the raw numbers above the range's count are half of it.
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const std::int64_t twoThirds = 3074457345618258602;
    const struct
    {
        std::int64_t low;
        std::int64_t high;
    } ranges[] = {{0, 0}, {7, 3}, {-5, 5}, {0, 9}, {min, twoThirds}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(std::to_string(r.low) + ".." + std::to_string(r.high));
        SeededDraw draw(7);
        if (r.low >= r.high) {
            EXPECT_EQ(draw.Between(r.low, r.high), r.low);
            continue;
        }
        const int draws = 4000;
        const std::uint64_t count =
            static_cast<std::uint64_t>(r.high) - static_cast<std::uint64_t>(r.low) + 1;
        const std::int64_t quarter = r.low + static_cast<std::int64_t>(count / 4);
        std::map<std::int64_t, int> seen;
        int lowerQuarter = 0;
        for (int i = 0; i < draws; ++i) {
            const std::int64_t n = draw.Between(r.low, r.high);
            ASSERT_GE(n, r.low);
            ASSERT_LE(n, r.high);
            lowerQuarter += n < quarter ? 1 : 0;
            if (count <= 100) {
                ++seen[n];
            }
        }
        if (count <= 100) {
            // Each number about as often as the others.
            EXPECT_EQ(seen.size(), count);
            for (const auto& [n, times] : seen) {
                const double expected = static_cast<double>(draws) / static_cast<double>(count);
                EXPECT_NEAR(times, expected, expected / 4) << n;
            }
        } else {
            // About a quarter below the range's first quarter: a remainder taken of every raw number,
            // without the draws again, would give a third.
            EXPECT_NEAR(lowerQuarter, draws / 4.0, draws / 20.0);
        }
    }
}

} // namespace
