// The connections the HTTP server serves and the descriptors they and the pools hold are one sum:
// with enough descriptors every pool is served with a sixteenth more; with fewer the largest of the
// pools and the connections still receiving their request give way first, the small ones keep
// their bounds, and all of them fit within the limit (or the start log says they cannot).
#include "WebServer/Http/ConnectionPlan.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace TealProxy::HttpServer;

constexpr PoolBounds kDefaults{.sessions = 100, .waiting = 500, .answers = 250, .uploads = 2};
constexpr PoolBounds kSmall{.sessions = 4, .waiting = 16, .answers = 8, .uploads = 2};
constexpr PoolBounds kManyWaiting{.sessions = 100, .waiting = 20000, .answers = 250, .uploads = 2};
constexpr PoolBounds kManySessions{.sessions = 10000, .waiting = 500, .answers = 250, .uploads = 2};

std::size_t Others(const PoolBounds& pools)
{
    return kReservedDescriptors + pools.sessions + pools.answers + pools.uploads;
}

// The pools and the connections still receiving, in one row.
std::array<std::size_t, 5> Row(const PoolBounds& pools, std::size_t receiving)
{
    return {pools.sessions, pools.waiting, pools.answers, pools.uploads, receiving};
}

void ExpectPools(const PoolBounds& pools, const PoolBounds& expected, const std::string& what)
{
    EXPECT_EQ(pools.sessions, expected.sessions) << what;
    EXPECT_EQ(pools.waiting, expected.waiting) << what;
    EXPECT_EQ(pools.answers, expected.answers) << what;
    EXPECT_EQ(pools.uploads, expected.uploads) << what;
}

TEST(ConnectionPlan, ThePoolsAndTheDescriptorsAreOneSum)
{
    struct Case
    {
        const char* what;
        std::size_t descriptors;
        PoolBounds pools;
        ConnectionPlan plan;
    };
    const Case cases[] = {
        // 750 receiving, 500 waiting, 250 owed and a sixteenth more; beside them 64 of the process's
        // own, an engine link a session, a file an answer and one an upload.
        {"defaults, a raised limit",
         1048576,
         kDefaults,
         {.pools = kDefaults, .receiving = 750, .served = 1593, .needed = 2009, .holds = 2009}},
        {"defaults, a limit just enough",
         2009,
         kDefaults,
         {.pools = kDefaults, .receiving = 750, .served = 1593, .needed = 2009, .holds = 2009}},
        // The largest gives way, the small ones keep their bounds.
        {"defaults, one short",
         2008,
         kDefaults,
         {.pools = kDefaults, .receiving = 749, .served = 1592, .needed = 2009, .holds = 2008}},
        // 960 of the 1,945 descriptors beside the process's own: the waiting places, the answers
        // and the receiving connections are cut to one cap, the sessions and uploads kept whole.
        {"defaults, the customary 1,024",
         1024,
         kDefaults,
         {.pools = {.sessions = 100, .waiting = 205, .answers = 205, .uploads = 2},
          .receiving = 205,
          .served = 653,
          .needed = 2009,
          .holds = 1024}},
        {"defaults, a limit of 200",
         200,
         kDefaults,
         {.pools = {.sessions = 26, .waiting = 26, .answers = 26, .uploads = 2},
          .receiving = 26,
          .served = 82,
          .needed = 2009,
          .holds = 200}},
        // One oversized pool takes nothing the others are configured with beyond the cap.
        {"many waiting places, the customary 1,024",
         1024,
         kManyWaiting,
         {.pools = {.sessions = 100, .waiting = 205, .answers = 205, .uploads = 2},
          .receiving = 205,
          .served = 653,
          .needed = 22728,
          .holds = 1024}},
        {"many sessions, a limit of 4,096",
         4096,
         kManySessions,
         {.pools = {.sessions = 2187, .waiting = 500, .answers = 250, .uploads = 2},
          .receiving = 750,
          .served = 1593,
          .needed = 11909,
          .holds = 4096}},
        // One of each, however short the limit: then more than it.
        {"defaults, below the process's own",
         40,
         kDefaults,
         {.pools = {.sessions = 1, .waiting = 1, .answers = 1, .uploads = 1},
          .receiving = 1,
          .served = 3,
          .needed = 2009,
          .holds = 70}},
        {"small pools, a raised limit",
         1048576,
         kSmall,
         {.pools = kSmall, .receiving = 750, .served = 822, .needed = 900, .holds = 900}},
        {"small pools, a limit of 200",
         200,
         kSmall,
         {.pools = kSmall, .receiving = 91, .served = 122, .needed = 900, .holds = 200}},
    };
    for (const Case& c : cases) {
        const ConnectionPlan plan = PlanConnections(c.descriptors, c.pools);
        ExpectPools(plan.pools, c.plan.pools, c.what);
        EXPECT_EQ(plan.receiving, c.plan.receiving) << c.what;
        EXPECT_EQ(plan.served, c.plan.served) << c.what;
        EXPECT_EQ(plan.needed, c.plan.needed) << c.what;
        EXPECT_EQ(plan.holds, c.plan.holds) << c.what;
    }
}

TEST(ConnectionPlan, WhatIsCutStillFitsTheLimitAndUsesIt)
{
    for (const PoolBounds& configured : {kDefaults, kSmall, kManyWaiting, kManySessions}) {
        const std::size_t needed = PlanConnections(1048576, configured).needed;
        for (std::size_t descriptors = kReservedDescriptors + 1;
             descriptors <= std::min<std::size_t>(needed, 4200); ++descriptors) {
            const std::string at =
                std::to_string(configured.waiting) + " waiting, limit " + std::to_string(descriptors);
            const ConnectionPlan plan = PlanConnections(descriptors, configured);
            const PoolBounds& pools = plan.pools;
            const std::size_t held = plan.receiving + pools.waiting + pools.answers;
            ASSERT_EQ(plan.served, held + held / 16) << at;
            ASSERT_EQ(plan.holds, Others(pools) + plan.served) << at;
            const std::string notice = ShortageNotice(descriptors, plan);
            ASSERT_EQ(notice.empty(), descriptors >= needed) << at;
            if (plan.holds > descriptors) {
                // Only where one of each cannot fit, and the log says they are not served then.
                ASSERT_EQ(Row(pools, plan.receiving), Row({1, 1, 1, 1}, 1)) << at;
                ASSERT_NE(notice.find("not served"), std::string::npos) << at << ": " << notice;
                continue;
            }
            // Within the limit, short of it by no more than the one an answer's two would need.
            ASSERT_GE(plan.holds + 1, descriptors) << at;
            // Each is its configured bound or the cap every larger one is cut to: a pool cut below
            // its bound holds no fewer than any other but one.
            const auto row = Row(pools, plan.receiving);
            const auto bounds = Row(configured, kMostReceivingConnections);
            const std::size_t most = *std::max_element(row.begin(), row.end());
            for (std::size_t i = 0; i < row.size(); ++i) {
                ASSERT_LE(row[i], bounds[i]) << at << ", " << i;
                if (row[i] < bounds[i]) {
                    ASSERT_GE(row[i] + 1, most) << at << ", " << i;
                }
            }
        }
    }
}

} // namespace
