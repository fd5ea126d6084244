/*
 * Checks that each faulty shipped sample, parsed under its message type and validated with every
 * check, gives exactly the listed error records (number, set, field place) in the order the list
 * links them. It also checks that each record's generated description contains its set name. It
 * then checks that identifying and validating the same text in one call gives the same records.
 * Each test runs in a fresh data folder from EngineFixture, with the shipped catalogue behind
 * every lookup.
 */
#include "formsengine/Engine.h"
#include "formsengine/tests/EngineFixture.h"

#include <gtest/gtest.h>
#include <tuple>

using namespace Forms::Engine;
using namespace Forms::Engine::Testing;

namespace {

class FaultySamplesTest : public EngineFixture
{
};

using Record = std::tuple<int, std::string, int>; // error number, set, field place

TEST_F(FaultySamplesTest, FaultySamplesGiveTheExpectedRecords)
{
    // Each case pairs a sample file with the message type it is parsed as and the records
    // expected, in list order, so a change in the validator's walk order fails the comparison even
    // when the set of faults is the same.
    struct Case
    {
        const char* sample;
        MsgId id;
        std::vector<Record> expect;
    } cases[] = {
        {"opgen-faulty-values.txt",
         {"OPGEN", "APP-11(C) CHANGE01", "OPGEN"},
         {{2, "MSGID", 4}, {11, "REF", 4}, {1, "GEODATUM", 1}, {1, "POSIT", 3}}},
        {"opgen-faulty-structure.txt",
         {"OPGEN", "APP-11(C) CHANGE01", "OPGEN"},
         {{7, "GEODATUM", 0}, {6, "REF", 0}, {5, "WXFCST", 0}, {3, "MSGID", 0}}},
        {"optask-ew-faulty.txt", {"OPTASK EW", "APP-11(C) CHANGE01", "OPTASK EW"}, {{3, "EMCONPL", 0}}},
        {"optask-comms-faulty.txt",
         {"OPTASK COMMS", "APP-11(C) CHANGE01", "OPTASK COMMS"},
         {{1, "COMPLAN", 4}, {1, "FREQPLAN", 3}}},
        // Repetition limits and conditions.
        {"opgen-faulty-rules.txt",
         {"OPGEN", "APP-11(C) CHANGE01", "OPGEN"},
         {{7, "TASKORG", 0}, {3, "GENTEXT", 0}}},
        {"k05.1-faulty-rules.txt", {"K05.1", "VMF6017C", "K05.1"}, {{7, "REMARK", 0}, {3, "OBSTIME", 0}}},
        // Values inside and after field groups.
        {"optask-comms-groups-faulty.txt",
         {"OPTASK COMMS", "APP-11(C) CHANGE01", "OPTASK COMMS"},
         {{1, "CCTASGN", 3}, {2, "CCTASGN", 3}}},
        {"optask-ew-groups-faulty.txt",
         {"OPTASK EW", "APP-11(C) CHANGE01", "OPTASK EW"},
         {{2, "EMCONEX", 1}, {1, "EMCONEX", 4}}},
        // A row of a columnar set.
        {"optask-comms-table-faulty.txt",
         {"OPTASK COMMS", "APP-11(C) CHANGE01", "OPTASK COMMS"},
         {{1, "CCTLIST", 5}, {2, "CCTLIST", 6}}},
    };
    for (const auto& c : cases) {
        std::string text = ReadSample(c.sample);
        // Parse errors are not compared here; only a tree is needed, and every expected record
        // comes from validating it.
        auto [parseErrors, tree, kind, code] = ParseMsg(c.id, 0, 0, 0, RawView(text), false, false);
        ASSERT_TRUE(tree) << c.sample;
        auto errors = ValidateMsg(c.id, kCheckAll, 0, 0, 0, tree.Get(), false, false);
        std::vector<Record> got;
        auto def = GetMsgDef(c.id);
        for (auto* e = errors.Get(); e; e = e->next) {
            got.emplace_back(e->errorNumber, e->setName, e->fieldNumber);
            // The description is a C string that the caller owns and must release with std::free,
            // which is why the loop frees it right after the check.
            char* desc = GenerateErrorDesc(c.id, e, def.Get(), false, true, true, false, nullptr);
            EXPECT_NE(std::string(desc).find(e->setName), std::string::npos) << desc;
            // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): C text of the engine, freed as callers must
            std::free(desc);
        }
        EXPECT_EQ(got, c.expect) << c.sample;

        // Identification with validation reports each fault once.
        SchemaReference ref;
        int idCode = 0;
        auto [id, combined, t2] = IdentifyAndValidateMsg(RawView(text), kCheckAll, ref, idCode, false);
        // This part is skipped when identification finds no type, so for such a sample only the
        // first comparison counts.
        if (id) {
            std::vector<Record> once;
            for (auto* e = combined.Get(); e; e = e->next) {
                once.emplace_back(e->errorNumber, e->setName, e->fieldNumber);
            }
            EXPECT_EQ(once, c.expect) << c.sample;
        }
    }
}

} // namespace
