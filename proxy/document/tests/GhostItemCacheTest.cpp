#include "proxy/document/GhostItemCache.h"

#include <gtest/gtest.h>

namespace TealProxy {
namespace {

using Forms::Engine::_GHOST_ITEM_T; // NOLINT(bugprone-reserved-identifier): the engine's record name
using Forms::Engine::GhostHolder;

TEST(GhostItemCache, ComputesOnceUntilReset)
{
    GhostItemCache cache;
    int calls = 0;
    const auto compute = [&] {
        ++calls;
        auto* item = new _GHOST_ITEM_T; // NOLINT(cppcoreguidelines-owning-memory)
        item->position = calls;
        return GhostHolder(item);
    };
    _GHOST_ITEM_T* first = cache.Get(compute);
    EXPECT_EQ(cache.Get(compute), first);
    EXPECT_EQ(calls, 1);
    // The old list stays readable after a reset until the next computation replaces it.
    cache.Reset();
    EXPECT_EQ(first->position, 1);
    _GHOST_ITEM_T* second = cache.Get(compute);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(second->position, 2);
}

TEST(GhostItemCache, NullResultIsAskedForAgain)
{
    GhostItemCache cache;
    int calls = 0;
    const auto nothing = [&] {
        ++calls;
        return GhostHolder();
    };
    EXPECT_EQ(cache.Get(nothing), nullptr);
    EXPECT_EQ(cache.Get(nothing), nullptr);
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace TealProxy
