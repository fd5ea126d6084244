// Which receiving connection makes room for a new one: beyond its address's share, that address's
// own oldest; with all taken, the oldest of the address that holds the most, so one address's
// flood never closes another's request, and addresses of one each cannot choose by their names.
#include "WebServer/Http/ConnectionDeadlines.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using TealProxy::HttpServer::ConnectionDeadlines;

TEST(ConnectionDeadlines, RoomIsMadeAmongTheConnectionsOfTheAddressThatHoldsTheMost)
{
    std::vector<std::uint64_t> shut; // shut down on the thread of Receiving
    ConnectionDeadlines deadlines([&shut](std::uint64_t id) { shut.push_back(id); }, 4);
    const auto later = ConnectionDeadlines::Clock::now() + std::chrono::hours(1);
    const struct
    {
        std::uint64_t id;
        const char* address;
        std::vector<std::uint64_t> shutSoFar;
    } steps[] = {
        {1, "b", {}},        {2, "a", {}},
        {3, "a", {}},        {4, "a", {2}}, // beyond a's share of 2: a's own oldest
        {5, "c", {2}},                      // 4 in all now
        {6, "d", {2, 3}},                   // all taken: a holds the most
        {7, "0", {2, 3, 1}},                // one each: the oldest, whatever the names
    };
    for (const auto& step : steps) {
        deadlines.Receiving(step.id, later, step.address, 2);
        EXPECT_EQ(shut, step.shutSoFar) << "connection " << step.id;
    }
    // A connection done makes room without closing another.
    deadlines.Done(4);
    deadlines.Receiving(8, later, "e", 2);
    EXPECT_EQ(shut, (std::vector<std::uint64_t>{2, 3, 1}));
}

} // namespace
