// Every operation of the engine's table that changes the document, drawn over a generated message
// of each installed type with the real program over HTTP, each call held to one invariant
// (OperationWalk.h): refused with nothing changed, or taken, saved, reopened in a second session
// value for value, and undone and redone exactly. Each broken call is named with
// its operation, arguments and values. The walk's list is the engine's table: an operation added
// to the table without a draw or a reason fails the first test.
#include "tests/e2e/EditSession.h"
#include "tests/e2e/OperationWalk.h"
#include "tests/e2e/RoundTripRoads.h"
#include "tests/e2e/SeededDraw.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>

namespace {

using namespace E2e;

TEST(OperationInvariantList, EveryOperationOfTheEngineIsDrawnOrSaysWhyNot)
{
    EXPECT_EQ(OperationsNotAccountedFor(), std::vector<std::string>());
}

class SeededChoices : public WalkChoices
{
public:
    explicit SeededChoices(std::uint64_t seed) : draw_(seed) {}
    std::int64_t Between(std::int64_t low, std::int64_t high) override { return draw_.Between(low, high); }

private:
    SeededDraw draw_;
};

// The walk's two sessions on one program.
class WalkSessions : public EditSession, public WalkEngine
{
protected:
    Reply Call(const std::string& operation, const std::string& arguments) override
    {
        const Answer answer = CallText(operation, arguments);
        return {answer.status, answer.body};
    }
    Reply Second(const std::string& operation, const std::string& arguments) override
    {
        if (second_.empty()) {
            second_ = NewSession();
        }
        const Answer answer = CallApi(port_, second_, operation, arguments);
        return {answer.status, answer.body};
    }
    std::filesystem::path Folder() override { return installation_.Files(); }

    std::string second_;
};

class OperationInvariant : public WalkSessions, public ::testing::WithParamInterface<std::size_t>
{
};

// One walk over the type's message of that seed: `passes` times every drawn operation, each pass in
// an order of its own, each call with a kind of value that goes round with its place, the pass and
// the type (a character of a class no reader opens; other scripts and classes a text holds; the
// field's own format, ASCII text with signs, an edge of length), so that between them the types'
// walks put every kind into every operation, under both settings of Max69CharacterLines; each taken
// call saved as `saves` says.
WalkReport Walk(WalkEngine& engine, std::size_t type, std::uint64_t seed, int passes,
                OperationWalk::Saves saves)
{
    const MessageGenerator& generator = RoundTripRoads::Generator();
    const GeneratedMessage message = generator.Generate(type, seed);
    SeededChoices choices(seed * 7919 + type);
    OperationWalk walk(engine, choices, generator, type, message, saves);
    if (walk.Start()) {
        // The value edit five times a pass, each on another road in turn: a field of a set, a
        // component of an expanded composite, a field of a group or a table row, the first of a
        // group after another, the whole source.
        std::vector<std::string> order = DrawnOperations();
        order.insert(order.end(), 4, "changeFieldValue");
        for (int pass = 0; pass < passes; ++pass) {
            for (std::size_t i = order.size(); i > 1; --i) {
                std::swap(
                    order[i - 1],
                    order[static_cast<std::size_t>(choices.Between(0, static_cast<std::int64_t>(i) - 1))]);
            }
            for (std::size_t i = 0; i < order.size(); ++i) {
                walk.Step(order[i], static_cast<int>(i + type) + pass);
            }
        }
    }
    return walk.Report();
}

// One walk of every drawn operation for each installed type, from a fixed seed. The seeds were
// chosen so that between them the walks met every kind of fault the walk was made for when it
// was written: a line cut inside a character under Max69CharacterLines, a replacement that cut
// characters, a component of another length, a value the reader took for another group, an
// insert that dropped what it was sent, a template applied without an undo step. Each taken call is
// saved in one form, the next in turn: the values it put in stay in the document for the calls
// after it, whose saves meet the other forms (a save of every call in every form takes twice as
// long; the long run below does it).
TEST_P(OperationInvariant, EveryCallIsRefusedWithNothingChangedOrSavedReopenedAndUndone)
{
    ASSERT_EQ(RoundTripRoads::Generator().Types().size(), 7u);
    const std::uint64_t seeds[] = {4, 5, 11, 3, 8, 3, 8};
    const std::string type = RoundTripRoads::Generator().Types()[GetParam()];
    SCOPED_TRACE(type);
    const WalkReport report =
        Walk(*this, GetParam(), seeds[GetParam()], 1, OperationWalk::Saves::OneFormInTurn);
    for (const std::string& broken : report.broken) {
        ADD_FAILURE() << broken;
    }
    // What the walk was made to reach: every drawn operation, both settings.
    for (const std::string& operation : DrawnOperations()) {
        EXPECT_GE(report.called.count(operation), 1u) << operation << " was not called";
    }
    EXPECT_EQ(report.max69.size(), 2u);
    int taken = 0;
    std::string classes;
    for (const auto& [operation, count] : report.taken) {
        taken += count;
    }
    for (const std::string& c : report.valueClasses) {
        classes += (classes.empty() ? "" : ", ") + c;
    }
    int calls = 0;
    for (const auto& [operation, count] : report.called) {
        calls += count;
    }
    std::cout << type << ": " << calls << " calls, " << taken << " taken, " << report.broken.size()
              << " broken; values: " << classes << std::endl;
}

INSTANTIATE_TEST_SUITE_P(EveryType, OperationInvariant, ::testing::Range<std::size_t>(0, 7),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name;
                             for (const char c : RoundTripRoads::Generator().Types()[info.param]) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// By hand: TEAL_WALK_SECONDS=600 TEAL_WALK_SEED=7 (TEAL_WALK_TYPE=6: that type alone;
// TEAL_WALK_PASSES=1: one pass a walk, as the test above, else three; TEAL_WALK_TRACE=1 prints
// every call). Walks of every type in turn from the seed on until the time is up; every broken
// call is printed.
TEST_F(WalkSessions, LongRun)
{
    const char* seconds = std::getenv("TEAL_WALK_SECONDS");
    if (seconds == nullptr) {
        GTEST_SKIP() << "a run by hand: TEAL_WALK_SECONDS=<seconds> TEAL_WALK_SEED=<seed>";
    }
    const char* first = std::getenv("TEAL_WALK_SEED");
    const char* only = std::getenv("TEAL_WALK_TYPE");
    const char* passes = std::getenv("TEAL_WALK_PASSES");
    const std::uint64_t seed = first ? std::stoull(first) : 1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::stol(seconds));
    int calls = 0;
    int broken = 0;
    for (std::uint64_t s = seed; std::chrono::steady_clock::now() < end; ++s) {
        for (std::size_t type = 0;
             type < RoundTripRoads::Generator().Types().size() && std::chrono::steady_clock::now() < end;
             ++type) {
            if (only != nullptr && std::to_string(type) != only) {
                continue;
            }
            const WalkReport report =
                Walk(*this, type, s, passes ? std::stoi(passes) : 3, OperationWalk::Saves::EveryForm);
            for (const auto& [operation, count] : report.called) {
                calls += count;
            }
            for (const std::string& line : report.broken) {
                ADD_FAILURE() << line;
                ++broken;
            }
        }
        std::cout << "seed " << s << ": " << calls << " calls, " << broken << " broken" << std::endl;
    }
}

} // namespace
