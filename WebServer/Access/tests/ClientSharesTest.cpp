// The shares of what all clients use: each address is held to its own bound and all of them to
// the bound in all, one request alone may pass its address's bound, and the room a pool keeps goes
// only to addresses that hold little.
#include "WebServer/Access/ClientShares.h"

#include "WebServer/Access/ServerShares.h"
#include "WebServer/Http/WebServer.h"
#include "WebServer/RunModes/ProcessSettings.h"
#include "base/config/ConfigKeys.h"

#include <gtest/gtest.h>

namespace {

using TealProxy::Access::ClientShare;
using TealProxy::Access::ClientShares;

TEST(ClientShares, EachAddressHasItsBoundAndAllTogetherTheirs)
{
    ClientShares shares(2, 3);
    ClientShare a1(shares, "a");
    ClientShare a2(shares, "a");
    ClientShare a3(shares, "a");
    EXPECT_TRUE(a1 && a2);
    EXPECT_FALSE(a3); // the address's bound
    ClientShare b1(shares, "b");
    ClientShare b2(shares, "b");
    EXPECT_TRUE(b1);
    EXPECT_FALSE(b2); // the bound in all
    // What is given back, by release or by moving out of scope, may be taken again.
    a1.Release();
    const ClientShare b3(shares, "b");
    EXPECT_TRUE(b3);
    {
        const ClientShare moved = std::move(b1);
        EXPECT_FALSE(ClientShare(shares, "c"));
    }
    EXPECT_TRUE(ClientShare(shares, "c"));
}

TEST(ClientShares, OneRequestAloneMayPassItsAddresssBound)
{
    ClientShares memory(100, 300);
    // A first body may take beyond the address's share, up to what is free in all.
    EXPECT_TRUE(memory.Fits("a", 250));
    EXPECT_TRUE(memory.Take("a", 150, 0));
    EXPECT_TRUE(memory.Take("a", 50, 150)); // the same body grows
    // Another body of the address fits only within its share; another address's does.
    EXPECT_FALSE(memory.Fits("a", 1));
    EXPECT_FALSE(memory.Take("a", 1, 0));
    EXPECT_TRUE(memory.Fits("b", 100));
    EXPECT_FALSE(memory.Fits("b", 101));
    memory.Give("a", 200);
    EXPECT_TRUE(memory.Fits("b", 300));
}

TEST(ClientShares, TheKeptRoomGoesOnlyToAddressesThatHoldLittle)
{
    // 10 in all, 6 for one address, the last 2 kept: an address takes of them while it holds at most 1.
    ClientShares shares(6, 10, 2, 1);
    EXPECT_TRUE(shares.Take("a", 6));
    EXPECT_TRUE(shares.Take("b", 2));
    EXPECT_FALSE(shares.Take("b", 1)); // the open part is full, and b holds more than its part of the rest
    EXPECT_FALSE(shares.Fits("c", 2)); // more than one address's part of the kept room
    EXPECT_TRUE(shares.Take("c", 1));
    EXPECT_FALSE(shares.Take("c", 1));
    EXPECT_TRUE(shares.Take("d", 1));
    EXPECT_FALSE(shares.Fits("e", 1)); // the whole pool is taken
    // One request alone may pass its address's bound, but not into the kept room.
    for (const char* client : {"a", "b", "c", "d"}) {
        shares.Give(client, 6);
    }
    EXPECT_TRUE(shares.Take("e", 7, 0));
    EXPECT_TRUE(shares.Take("e", 1, 7));
    EXPECT_FALSE(shares.Take("e", 1, 8));
}

// How many addresses it takes to leave nothing of a server's pool to another one: each address
// takes all it can, first in one request (a body may pass its address's share, up to the longest
// body read) and then a place at a time, until an address that holds nothing finds no place left.
// These are the counts the README gives for the defaults. A pool keeps a place for an address that
// holds nothing even where a sixteenth of it is less than one, so a handful never fills a small
// pool either.
TEST(ClientShares, ToRefuseEveryOtherAddressTakesTheCountTheReadmeGives)
{
    using namespace ConfigKeys;
    using TealProxy::Access::kRequestMemoryPlace;
    const bool wasServer = TealProxy::ProcessSettings::serverMode;
    TealProxy::ProcessSettings::serverMode = true;
    constexpr std::size_t kMiB = 1024UL * 1024;
    struct Case
    {
        const char* pool;
        std::size_t perClient;
        std::size_t inAll;
        std::size_t place;      // what one request or session takes at the least
        std::size_t oneRequest; // the most one request takes at once
        std::size_t addresses;
    };
    const std::size_t body = TealProxy::HttpServer::kMaxContentLength;
    for (const Case& c : {
             Case{"sessions", kMaxSessionsPerClient, kMaxSessions, 1, 1, 16},
             Case{"answers owed", kMaxWaitingPerClient, kMaxAnswers, 1, 1, 23},
             Case{"requests waiting", kMaxWaitingPerClient, kMaxWaiting, 1, 1, 26},
             Case{"upload slots", kMaxUploads / 2, kMaxUploads, 1, 1, 2},
             Case{"memory for bodies and answers", kMaxBodyMemory * kMiB / 2, kMaxBodyMemory * kMiB,
                  kRequestMemoryPlace, body, 10},
             Case{"disk for uploads", kMaxBodyMemory * kMiB / 2, kMaxBodyMemory * kMiB, kRequestMemoryPlace,
                  body, 10},
             // Small settings: a pool of four upload slots, and the smallest memory (one body fills
             // all but its kept sixteenth, which is one request's first block).
             Case{"four upload slots", 2, 4, 1, 1, 3},
             Case{"memory of 1 MiB", kMiB / 2, kMiB, kRequestMemoryPlace, body, 2},
         }) {
        SCOPED_TRACE(c.pool);
        const TealProxy::Access::KeptRoom kept = TealProxy::Access::KeptRoomOf(c.inAll, c.place);
        ClientShares shares(c.perClient, c.inAll, kept.room, kept.perClient);
        std::size_t addresses = 0;
        while (shares.Fits("fresh", c.place)) {
            const std::string address = "a" + std::to_string(addresses++);
            // The longest first request that fits, to a place.
            std::size_t low = 0;
            std::size_t high = c.oneRequest / c.place;
            while (low < high) {
                const std::size_t middle = (low + high + 1) / 2;
                if (shares.Fits(address, middle * c.place)) {
                    low = middle;
                } else {
                    high = middle - 1;
                }
            }
            EXPECT_TRUE(shares.Take(address, low * c.place, 0));
            while (shares.Take(address, c.place)) {
            }
        }
        EXPECT_EQ(addresses, c.addresses);
    }
    TealProxy::ProcessSettings::serverMode = wasServer;
}

TEST(ClientShares, WhatIsHeldAlreadyCountsWhateverTheBounds)
{
    ClientShares memory(100, 300);
    memory.Hold("a", 350); // an answer that exists, beyond the address's bound and the bound in all
    EXPECT_FALSE(memory.Fits("b", 1));
    memory.Give("a", 100);
    EXPECT_TRUE(memory.Fits("b", 50));
    EXPECT_FALSE(memory.Fits("b", 51));
}

} // namespace
