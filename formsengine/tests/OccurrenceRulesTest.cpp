// Repetition limits of segments and conditions on values, with a small package of their own.
#include "formsengine/Engine.h"
#include "formsengine/tests/EngineFixture.h"

#include <gtest/gtest.h>
#include <tuple>

using namespace Forms::Engine;
using namespace Forms::Engine::Testing;

namespace {

// Package P: set A is mandatory, and the PAIR segment of one B set may repeat at most twice. Set C
// depends on A field 2 being GO, and C field 2 depends on C field 1 being YES.
class OccurrenceRulesTest : public PackageFixture
{
protected:
    void SetUp() override
    {
        // The scratch folder must exist before Install writes the package into it.
        EngineFixture::SetUp();
        Install("P", {{"package.def", "package P\nbaseline \"P 1\"\ntemplate T file=T.msg\n"},
                      {"formats.def", "format F1 min=1 max=5 chars=AN\n"},
                      {"sets.def", "set A\n  field 1 F1 occ=M\n  field 2 F1\n"
                                   "set B\n  field 1 F1 occ=M\n"
                                   "set C\n  field 1 F1 occ=M\n  field 2 F1 occ=C when=\"C/1=YES\"\n"},
                      {"T.msg", "message T\nset A occ=M\nstart occ=O rpt max=2 long=\"PAIR\"\n"
                                "  set B occ=M\nend\nset C occ=C when=\"A/2=GO\"\n"}});
    }
};

using Record = std::tuple<int, int>; // error number, field place

TEST_F(OccurrenceRulesTest, SegmentLimitsAndValueConditionsAreChecked)
{
    const MsgId id{"T", "P 1", "T"};
    // Four B sets form four PAIR segments against a limit of two, yet one record is expected. "GO"
    // without a C set and "YES" without C field 2 each give one record; "NO" gives none.
    const struct
    {
        const char* text;
        std::vector<Record> expect;
    } cases[] = {
        {"A/X//\nB/1//\nB/2//\n", {}},
        {"A/X//\nB/1//\nB/2//\nB/3//\nB/4//\n", {{7, 0}}}, // once, at the third segment
        {"A/X/GO//\n", {{3, 0}}},
        {"A/X/NO//\n", {}},
        {"A/X//\nC/YES//\n", {{2, 2}}},
        {"A/X//\nC/NO//\n", {}},
    };
    for (const auto& c : cases) {
        auto [parseErrors, tree, kind, code] = ParseMsg(id, 0, 0, 0, RawView(c.text), false, false);
        ASSERT_TRUE(tree) << c.text;
        auto errors = ValidateMsg(id, kCheckAll, 0, 0, 0, tree.Get(), false, false);
        std::vector<Record> got;
        for (auto* e = errors.Get(); e; e = e->next) {
            got.emplace_back(e->errorNumber, e->fieldNumber);
        }
        EXPECT_EQ(got, c.expect) << c.text;
    }
}

} // namespace
