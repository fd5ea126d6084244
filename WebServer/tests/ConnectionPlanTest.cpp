// The connections the HTTP server serves and the descriptors they and the pools hold are one sum:
// with enough descriptors every pool is served with a sixteenth more; with fewer the connections
// still receiving their request give way, and the rest still fits within the limit.
#include "WebServer/Http/ConnectionPlan.h"

#include <gtest/gtest.h>

namespace {

using namespace TealProxy::HttpServer;

constexpr PoolBounds kDefaults{.sessions = 100, .waiting = 500, .answers = 250, .uploads = 2};
constexpr PoolBounds kSmall{.sessions = 4, .waiting = 16, .answers = 8, .uploads = 2};

std::size_t Others(const PoolBounds& pools)
{
    return kReservedDescriptors + pools.sessions + pools.answers + pools.uploads;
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
        {"defaults, a raised limit", 1048576, kDefaults, {.receiving = 750, .served = 1593, .needed = 2009}},
        {"defaults, a limit just enough",
         2009,
         kDefaults,
         {.receiving = 750, .served = 1593, .needed = 2009}},
        {"defaults, one short", 2008, kDefaults, {.receiving = 748, .served = 1591, .needed = 2009}},
        // Not even the waiting and owed ones fit: one may still be receiving.
        {"defaults, the customary 1,024", 1024, kDefaults, {.receiving = 1, .served = 797, .needed = 2009}},
        {"small pools, a raised limit", 1048576, kSmall, {.receiving = 750, .served = 822, .needed = 900}},
        {"small pools, a limit of 200", 200, kSmall, {.receiving = 90, .served = 121, .needed = 900}},
    };
    for (const Case& c : cases) {
        const ConnectionPlan plan = PlanConnections(c.descriptors, c.pools);
        EXPECT_EQ(plan.receiving, c.plan.receiving) << c.what;
        EXPECT_EQ(plan.served, c.plan.served) << c.what;
        EXPECT_EQ(plan.needed, c.plan.needed) << c.what;
    }
}

TEST(ConnectionPlan, WhatIsCutStillFitsTheLimitAndUsesIt)
{
    for (const PoolBounds& pools : {kDefaults, kSmall}) {
        const std::size_t needed = PlanConnections(1048576, pools).needed;
        for (std::size_t descriptors = 64; descriptors <= needed + 64; descriptors += 7) {
            const ConnectionPlan plan = PlanConnections(descriptors, pools);
            const std::size_t held = plan.receiving + pools.waiting + pools.answers;
            EXPECT_EQ(plan.served, held + held / 16) << descriptors;
            if (descriptors >= needed) {
                EXPECT_EQ(plan.receiving, kMostReceivingConnections) << descriptors;
            } else if (plan.receiving > 1) {
                // Within the limit, and short of it by less than a receiving connection and its sixteenth.
                EXPECT_LE(Others(pools) + plan.served, descriptors) << descriptors;
                EXPECT_GT(Others(pools) + plan.served + 2, descriptors) << descriptors;
                EXPECT_LT(plan.receiving, kMostReceivingConnections) << descriptors;
            }
        }
    }
}

} // namespace
