// Generated messages of every installed type pushed through every road a document travels, with
// the real program over HTTP: each road keeps every value. A short seeded run of one message per
// type, the messages that once lost a value (kept as files in tests/e2e/lostvalues/), and a long
// run by hand (scripts/roundtrip: a seed and a duration through the environment) that reports how
// many messages and roads it took and keeps each message that lost a value as such a file.
#include "tests/e2e/RoundTripRoads.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace E2e;
namespace fs = std::filesystem;

class GeneratedRoundTrip : public RoundTripRoads
{
protected:
    // Every road for the message; the failures in the test's output.
    void Run(const GeneratedMessage& message)
    {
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
    // Seeds whose messages hold descriptor look-alikes typed after opening and a value written
    // behind the descriptor of a field given before it; seed 13 gives OPTASK COMMS a circuit-list
    // table too, seed 40 the VMF message a number with zeros in front. Between them their files
    // have lone carriage returns, CR LF and line feeds for line ends, and UTF-16.
    const std::uint64_t seeds[] = {16, 13, 18, 20, 8, 35, 40};
    SCOPED_TRACE(Generator().Types()[GetParam()]);
    const GeneratedMessage message = Generator().Generate(GetParam(), seeds[GetParam()]);
    // What the seed was chosen for: a change to the generator that draws other messages needs
    // other seeds.
    EXPECT_FALSE(message.typed.empty());
    EXPECT_FALSE(message.flagged.empty());
    EXPECT_EQ(message.savedAs.empty(), !message.binary);
    Run(message);
}

INSTANTIATE_TEST_SUITE_P(GeneratedRoundTrip, EveryType, ::testing::Range<std::size_t>(0, 7),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name;
                             for (const char c : RoundTripRoads::Generator().Types()[info.param]) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// The messages that lost or changed a value on some road, each kept whole in a file of
// tests/e2e/lostvalues/ with what it lost ("found"), by file name.
std::vector<std::string> KeptMessages()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(TEAL_SOURCE_DIR) / "tests/e2e/lostvalues")) {
        if (entry.path().extension() == ".json") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Each is a road the program keeps now; one CTest test each.
class KeptMessage : public GeneratedRoundTrip, public ::testing::WithParamInterface<std::string>
{
};

TEST_P(KeptMessage, KeepsTheValueItOnceLost)
{
    const GeneratedMessage message =
        ReadMessageFile(fs::path(TEAL_SOURCE_DIR) / "tests/e2e/lostvalues" / GetParam());
    SCOPED_TRACE(GetParam() + ": " + message.found);
    Run(message);
}

INSTANTIATE_TEST_SUITE_P(GeneratedRoundTrip, KeptMessage, ::testing::ValuesIn(KeptMessages()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (const char c : fs::path(info.param).stem().string()) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// By hand: TEAL_ROUNDTRIP_SECONDS=3600 TEAL_ROUNDTRIP_SEED=7 (scripts/roundtrip). Messages of every
// type in turn from the seed on, until the time is up; with TEAL_ROUNDTRIP_KEEP naming a folder,
// each message that lost a value is written there as a file the test above reads.
TEST_F(GeneratedRoundTrip, LongRun)
{
    const char* seconds = std::getenv("TEAL_ROUNDTRIP_SECONDS");
    if (seconds == nullptr) {
        GTEST_SKIP() << "a run by hand: scripts/roundtrip <seed> <seconds>";
    }
    const char* first = std::getenv("TEAL_ROUNDTRIP_SEED");
    const char* keep = std::getenv("TEAL_ROUNDTRIP_KEEP");
    const std::uint64_t seed = first ? std::stoull(first) : 1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::stol(seconds));
    int messages = 0;
    int roads = 0;
    int failures = 0;
    for (std::uint64_t s = seed; std::chrono::steady_clock::now() < end; ++s) {
        for (std::size_t type = 0; type < Generator().Types().size(); ++type) {
            GeneratedMessage message = Generator().Generate(type, s);
            const std::vector<std::string> found = Travel(message);
            ++messages;
            roads += RoadsTaken();
            failures += static_cast<int>(found.size());
            for (const std::string& failure : found) {
                ADD_FAILURE() << failure << "\n--- the message ---\n" << message.text;
            }
            if (keep && !found.empty()) {
                message.found = found.front();
                fs::create_directories(keep);
                std::string name = message.type + "-seed" + std::to_string(s) + ".json";
                std::replace(name.begin(), name.end(), ' ', '-');
                WriteMessageFile(message, fs::path(keep) / name);
            }
        }
        std::cout << "seed " << s << ": " << messages << " messages, " << roads << " road runs, " << failures
                  << " differences" << std::endl;
    }
    std::cout << "from seed " << seed << ": " << messages << " messages, " << roads << " road runs, "
              << failures << " differences" << std::endl;
}

} // namespace
