// The memory of ended sessions outlives everything that may still reach it while the process ends.
#include "WebServer/Sessions/EndedSessions.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using TealProxy::HttpServer::EndedSessionText;
using TealProxy::HttpServer::RememberEndedSession;

// A detached background call whose engine ends during the process's end remembers its session
// after the static objects are destroyed: an exit handler registered before the memory's first use
// runs after every static object made since, and finds what it remembers there.
TEST(EndedSessionsDeathTest, AreRememberedAfterTheStaticObjectsAreGone)
{
    // A process of its own, in which nothing has used the memory yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit([] {
                RememberEndedSession("late-key", {"8"}, "ended while the process ended");
                const bool kept = EndedSessionText("early-key", "7") == "ended before" &&
                                  EndedSessionText("late-key", "8") == "ended while the process ended";
                std::_Exit(kept ? 3 : 4);
            });
            RememberEndedSession("early-key", {"7"}, "ended before");
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "");
}

} // namespace
