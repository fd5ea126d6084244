// A request body's memory is counted as it is held: each block before it is read, and the bytes
// copied once more while the buffer moves to its whole length, so the pool's figure is what the
// process holds, at its peak too; a body that does not come takes no more than a block.
#include "WebServer/Http/RequestReading.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

using namespace TealProxy::HttpServer;

constexpr std::size_t kBlock = kBodyBlock;

TEST(RequestBody, ItsMemoryIsCountedAsItIsHeld)
{
    struct Case
    {
        const char* what;
        std::size_t length; // announced
        std::size_t sent;
        std::size_t cap; // the memory for bodies in all
        BodyOutcome outcome;
        std::size_t held; // counted once it ended
    };
    const Case cases[] = {
        // The first block is copied once the second comes: three blocks at the peak.
        {"two blocks, room for three", 2 * kBlock, 2 * kBlock, 3 * kBlock, BodyOutcome::Complete, 2 * kBlock},
        {"two blocks, short of three", 2 * kBlock, 2 * kBlock, 3 * kBlock - 1, BodyOutcome::OverMemory, 0},
        {"three blocks, room for them", 3 * kBlock, 3 * kBlock, 3 * kBlock, BodyOutcome::Complete,
         3 * kBlock},
        {"a part of a block", kBlock / 2, kBlock / 2, kBlock / 2, BodyOutcome::Complete, kBlock / 2},
        // Of a long body whose bytes stop coming, only the block being read is held.
        {"ten blocks announced, one byte sent", 10 * kBlock, 1, 10 * kBlock, BodyOutcome::Ended, kBlock},
    };
    for (const Case& c : cases) {
        TealProxy::Access::ClientShares memory(c.cap, c.cap);
        BodyReservation reservation(memory, "a");
        std::istringstream in(std::string(c.sent, 'b'));
        dlib::incoming_things request("127.0.0.1", "127.0.0.1", 1, 2);
        request.request_type = "POST";
        const BodyOutcome outcome = ReadRequestBody(in, c.length, request, reservation);
        EXPECT_EQ(outcome, c.outcome) << c.what;
        if (outcome == BodyOutcome::OverMemory) {
            continue;
        }
        EXPECT_EQ(reservation.Held(), c.held) << c.what;
        EXPECT_EQ(request.body.size(), c.sent) << c.what;
        EXPECT_LE(request.body.capacity(), c.held + kBlock) << c.what;
    }
}

} // namespace
