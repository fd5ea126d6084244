// The shares of what all clients use: each address is held to its own bound and all of them to
// the bound in all, and one request alone may pass its address's bound.
#include "WebServer/Access/ClientShares.h"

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

} // namespace
