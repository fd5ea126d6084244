// The connections the HTTP server serves and the descriptors they and the pools hold are one sum:
// with enough descriptors every pool is served with a sixteenth more; with fewer every pool and the
// connections still receiving their request give way in the same proportion, and all of them fit
// within the limit.
#include "WebServer/Http/ConnectionPlan.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace TealProxy::HttpServer;

constexpr PoolBounds kDefaults{.sessions = 100, .waiting = 500, .answers = 250, .uploads = 2};
constexpr PoolBounds kSmall{.sessions = 4, .waiting = 16, .answers = 8, .uploads = 2};

std::size_t Others(const PoolBounds& pools)
{
    return kReservedDescriptors + pools.sessions + pools.answers + pools.uploads;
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
         {.pools = kDefaults, .receiving = 750, .served = 1593, .needed = 2009}},
        {"defaults, a limit just enough",
         2009,
         kDefaults,
         {.pools = kDefaults, .receiving = 750, .served = 1593, .needed = 2009}},
        // Every pool gives way in the same proportion as the receiving connections.
        {"defaults, one short",
         2008,
         kDefaults,
         {.pools = {.sessions = 99, .waiting = 499, .answers = 249, .uploads = 1},
          .receiving = 749,
          .served = 1590,
          .needed = 2009}},
        // 960 of the 1,945 descriptors beside the process's own: about half of each.
        {"defaults, the customary 1,024",
         1024,
         kDefaults,
         {.pools = {.sessions = 49, .waiting = 246, .answers = 123, .uploads = 1},
          .receiving = 370,
          .served = 785,
          .needed = 2009}},
        {"defaults, a limit of 200",
         200,
         kDefaults,
         {.pools = {.sessions = 6, .waiting = 34, .answers = 17, .uploads = 1},
          .receiving = 52,
          .served = 109,
          .needed = 2009}},
        // Each at least one, however short the limit.
        {"defaults, below the process's own",
         40,
         kDefaults,
         {.pools = {.sessions = 1, .waiting = 1, .answers = 1, .uploads = 1},
          .receiving = 1,
          .served = 3,
          .needed = 2009}},
        {"small pools, a raised limit",
         1048576,
         kSmall,
         {.pools = kSmall, .receiving = 750, .served = 822, .needed = 900}},
        {"small pools, a limit of 200",
         200,
         kSmall,
         {.pools = {.sessions = 1, .waiting = 2, .answers = 1, .uploads = 1},
          .receiving = 122,
          .served = 132,
          .needed = 900}},
    };
    for (const Case& c : cases) {
        const ConnectionPlan plan = PlanConnections(c.descriptors, c.pools);
        ExpectPools(plan.pools, c.plan.pools, c.what);
        EXPECT_EQ(plan.receiving, c.plan.receiving) << c.what;
        EXPECT_EQ(plan.served, c.plan.served) << c.what;
        EXPECT_EQ(plan.needed, c.plan.needed) << c.what;
    }
}

TEST(ConnectionPlan, WhatIsCutStillFitsTheLimitAndUsesIt)
{
    for (const PoolBounds& configured : {kDefaults, kSmall}) {
        const std::size_t needed = PlanConnections(1048576, configured).needed;
        for (std::size_t descriptors = 64; descriptors <= needed + 64; descriptors += 7) {
            const ConnectionPlan plan = PlanConnections(descriptors, configured);
            const PoolBounds& pools = plan.pools;
            const std::size_t held = plan.receiving + pools.waiting + pools.answers;
            EXPECT_EQ(plan.served, held + held / 16) << descriptors;
            if (descriptors >= needed) {
                EXPECT_EQ(plan.receiving, kMostReceivingConnections) << descriptors;
                ExpectPools(pools, configured, std::to_string(descriptors));
            } else if (descriptors >= kReservedDescriptors + 16) {
                // Within the limit, short of it by no more than what rounding each part down leaves,
                // and no pool kept whole.
                EXPECT_LE(Others(pools) + plan.served, descriptors) << descriptors;
                EXPECT_GT(Others(pools) + plan.served + 8, descriptors) << descriptors;
                EXPECT_LT(plan.receiving, kMostReceivingConnections) << descriptors;
                for (const auto bound : {&PoolBounds::sessions, &PoolBounds::waiting, &PoolBounds::answers,
                                         &PoolBounds::uploads}) {
                    EXPECT_TRUE(pools.*bound < configured.*bound || pools.*bound == 1) << descriptors;
                }
            }
        }
    }
}

} // namespace
