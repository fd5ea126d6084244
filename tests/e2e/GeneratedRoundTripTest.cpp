// Generated messages of every installed type pushed through every road a document travels, with
// the real program over HTTP: each road keeps every value. A short seeded run of one message per
// type, the messages that once lost a value, and a long run by hand (scripts/roundtrip: a seed and
// a duration through the environment) that reports how many messages and roads it took.
#include "tests/e2e/RoundTripRoads.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace E2e;

class GeneratedRoundTrip : public RoundTripRoads
{
protected:
    // Every road for the message of that type and seed; the failures in the test's output.
    void Run(std::size_t type, std::uint64_t seed)
    {
        const GeneratedMessage message = Generator().Generate(type, seed);
        for (const std::string& failure : Travel(message)) {
            ADD_FAILURE() << failure << "\n--- the message ---\n"
                          << message.text << "--- typed after opening: " << message.typed.size();
        }
    }
};

// One message of each installed type (the type's index in the generator's list), one CTest test
// each.
class EveryType : public GeneratedRoundTrip, public ::testing::WithParamInterface<std::size_t>
{
};

TEST_P(EveryType, AGeneratedMessageKeepsItsValuesOnEveryRoad)
{
    ASSERT_EQ(Generator().Types().size(), 7u);
    // Seed 13 gives OPTASK COMMS a circuit-list table and descriptor look-alikes.
    const std::uint64_t seeds[] = {1, 13, 1, 1, 1, 1, 1};
    SCOPED_TRACE(Generator().Types()[GetParam()]);
    Run(GetParam(), seeds[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(GeneratedRoundTrip, EveryType, ::testing::Range<std::size_t>(0, 7),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name;
                             for (const char c : RoundTripRoads::Generator().Types()[info.param]) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// Seeds whose messages lost or changed a value on some road; each is a road the program keeps now.
TEST_F(GeneratedRoundTrip, MessagesThatOnceLostAValueKeepItNow)
{
    const struct
    {
        const char* type; // "BASELINE|TYPE"
        std::uint64_t seed;
        const char* fault; // what went wrong
    } cases[] = {
        {"APP-11(C) CHANGE01|OPTASK COMMS", 7,
         "convert and locate ended the message before its circuit list"},
        {"APP-11(C) CHANGE01|OPGEN", 1,
         "DUTY field 1 \"DUTY:I\" came back as DUTY field 2 \"I\" from a text save"},
        {"APP-11(C) CHANGE01|GENADMIN", 1, "SUBJ field 1 \"SUBJ: C5 ...\" lost its \"SUBJ:\" in a text save"},
        {"VMF6017C|K05.1", 1, "REMARK field 1 \"TEXT:6 ('+\" lost its \"TEXT:\" in convert"},
        {"APP-11(C) CHANGE01|OPGEN", 502,
         "POSIT field 2 \"K4:.= F. S WG4Q(.P:\" came back empty from copy and paste"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " seed " + std::to_string(c.seed) + ": " + c.fault);
        const auto& types = Generator().Types();
        const auto at = std::find(types.begin(), types.end(), c.type);
        ASSERT_NE(at, types.end());
        Run(static_cast<std::size_t>(at - types.begin()), c.seed);
    }
}

// By hand: TEAL_ROUNDTRIP_SECONDS=3600 TEAL_ROUNDTRIP_SEED=7 (scripts/roundtrip). Messages of every
// type in turn from the seed on, until the time is up.
TEST_F(GeneratedRoundTrip, LongRun)
{
    const char* seconds = std::getenv("TEAL_ROUNDTRIP_SECONDS");
    if (seconds == nullptr) {
        GTEST_SKIP() << "a run by hand: scripts/roundtrip <seed> <seconds>";
    }
    const char* first = std::getenv("TEAL_ROUNDTRIP_SEED");
    const std::uint64_t seed = first ? std::stoull(first) : 1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::stol(seconds));
    int messages = 0;
    int roads = 0;
    int failures = 0;
    for (std::uint64_t s = seed; std::chrono::steady_clock::now() < end; ++s) {
        for (std::size_t type = 0; type < Generator().Types().size(); ++type) {
            const GeneratedMessage message = Generator().Generate(type, s);
            const std::vector<std::string> found = Travel(message);
            ++messages;
            roads += RoadsTaken();
            failures += static_cast<int>(found.size());
            for (const std::string& failure : found) {
                ADD_FAILURE() << failure << "\n--- the message ---\n" << message.text;
            }
        }
        std::cout << "seed " << s << ": " << messages << " messages, " << roads << " road runs, " << failures
                  << " differences" << std::endl;
    }
    std::cout << "from seed " << seed << ": " << messages << " messages, " << roads << " road runs, "
              << failures << " differences" << std::endl;
}

} // namespace
