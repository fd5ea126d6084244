// The duty matrix and the task organisation of OPGEN messages, from message texts on the shipped
// catalogue: columns, marks and standby duties, amplifications, row order; task trees by hierarchy
// number, and the cases that fall back to the table.
#include "readmode/handlers/DutySetHandler.h"
#include "readmode/handlers/TaskOrgUtil.h"
#include "readmode/tests/ReadModeFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace ReadModeTest;
using ::testing::ElementsAreArray;

// One message text and the outline expected for it; Expect runs each case through Sections and
// names the case in any failure.
struct SpecialCase
{
    const char* name;
    const char* sets; // the sets after MSGID
    std::vector<std::string> sections;
    // ShowItems for the case: 1 shows code and explanation, as in "AAW : ANTI-AIR WARFARE", and 0
    // shows the bare code "AAW"; only the values-only case sets it.
    int showItems = 1;
};

class ReadModeSpecialSets : public ReadModeFixture
{
protected:
    // The outline of the message's sections (without the title and the header band).
    std::vector<std::string> Sections(const std::string& sets, int showItems)
    {
        // Every case is parsed behind the same MSGID, which names OPGEN at APP-11(C) CHANGE01, so
        // the duty and task-organisation expectations below are all written against that message.
        auto document = Open(Opgen(), "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471/0042/MAR//\n" + sets);
        // A text the parser rejects gives the single line "unparsed", so the mismatch shows in the
        // case's failure output instead of a null dereference.
        if (!document->Root()) {
            return {"unparsed"};
        }
        ReadModeOptions options = DefaultOptions();
        options.ShowItems = showItems;
        std::vector<std::string> lines;
        for (const auto& line : OutlineOf(*document, options)) {
            // rfind at position 0 is a starts-with test: the "doc" title, the "band" header line
            // and the closing "end doc" are dropped, so the expected lines start at the first
            // section.
            if (line.rfind("doc ", 0) != 0 && line.rfind("band ", 0) != 0 && line != "end doc") {
                lines.push_back(line);
            }
        }
        return lines;
    }
    void Expect(const std::vector<SpecialCase>& cases)
    {
        for (const auto& c : cases) {
            EXPECT_THAT(Sections(c.sets, c.showItems), ElementsAreArray(c.sections)) << c.name;
        }
    }
};

TEST_F(ReadModeSpecialSets, DutyMatrixColumnsMarksAndAmplifications)
{
    // In the expected lines the header row has one column per unit in the order first seen, and
    // each row is a duty with one mark per column: X active, S standby, "X S" both and - none;
    // note lines follow the rows.
    Expect({
        {"two sets of one unit share its column",
         "DUTY/FFG A/AAW//\nDUTY/FFG A/ASW//\n",
         {"1 SET Duty Assignment", "  Duty |FFG A", "    AAW : ANTI-AIR WARFARE|X",
          "    ASW : ANTI-SUBMARINE WARFARE|X", "end 1"}},
        {"active and standby give X S, active twice X; the explanation loses its STANDBY",
         "DUTY/FFG A/AAW/AAWS//\nDUTY/FFG B/ASW//\nDUTY/FFG B/ASW//\n",
         {"1 SET Duty Assignment", "  Duty |FFG A|FFG B", "    AAW : ANTI-AIR WARFARE|X S|-",
          "    ASW : ANTI-SUBMARINE WARFARE|-|X", "end 1"}},
        {"values only: AAWS joins the AAW row as standby",
         "DUTY/FFG A/AAWS//\nDUTY/FFG B/AAW//\n",
         {"1 SET Duty Assignment", "  Duty |FFG A|FFG B", "    AAW|S|X", "end 1"},
         0},
        {"each amplified assignment gets its reference under its unit",
         "DUTY/FFG A/AAW//\nAMPN/FIRST NOTE.//\nDUTY/FFG B/EW//\nAMPN/SECOND NOTE.//\n",
         {"1 SET Duty Assignment", "  Duty |FFG A|FFG B", "    nhd Amplifications|1)|2)",
          "    AAW : ANTI-AIR WARFARE|X|-", "    EW : ELECTRONIC WARFARE|-|X", "    note 1) FIRST NOTE.",
          "    note 2) SECOND NOTE.", "end 1"}},
        {"the amplifications of one unit's sets stand together under its column",
         "DUTY/FFG A/AAW//\nAMPN/FIRST NOTE.//\nDUTY/FFG B/EW//\nDUTY/FFG A/ASW//\nAMPN/SECOND NOTE.//\n",
         {"1 SET Duty Assignment", "  Duty |FFG A|FFG B", "    nhd Amplifications|1)2)|",
          "    AAW : ANTI-AIR WARFARE|X|-", "    ASW : ANTI-SUBMARINE WARFARE|X|-",
          "    EW : ELECTRONIC WARFARE|-|X", "    note 1) FIRST NOTE.", "    note 2) SECOND NOTE.", "end 1"}},
        {"a second amplification in a row ends the run and goes to the next handler",
         "DUTY/FFG A/AAW//\nAMPN/FIRST NOTE.//\nAMPN/SECOND NOTE.//\n",
         {"1 SET Duty Assignment", "  Duty |FFG A", "    nhd Amplifications|1)",
          "    AAW : ANTI-AIR WARFARE|X", "    note 1) FIRST NOTE.", "end 1", "2 SET Amplification",
          "  Wide /Free Text=SECOND NOTE.", "end 2"}},
        {"a unit without duties keeps no column",
         "DUTY/FFG A/AAW//\nDUTY/FFG B//\n",
         {"1 SET Duty Assignment", "  Duty |FFG A", "    AAW : ANTI-AIR WARFARE|X", "end 1"}},
    });
}

// TakeStandby removes the standby marker from a duty text in place and reports whether there was
// one: with ShowItems 1 or 2 the word STANDBY, and in "AAWS : ..." the code's S as well; with
// ShowItems 0 the trailing S of the bare code.
TEST(ReadModeDutyText, StandbyKeysAndOrder)
{
    const struct
    {
        const char* text;
        int showItems;
        bool standby;
        const char* shown;
    } standby[] = {
        {"AAWS : ANTI-AIR WARFARE STANDBY", 1, true, "AAW : ANTI-AIR WARFARE"},
        {"ANTI-AIR WARFARE STANDBY", 2, true, "ANTI-AIR WARFARE"},
        {"STANDBY", 1, true, ""},         // nothing before the word
        {"STANDBY : X", 1, true, " : X"}, // and ":" too close to the start
        {"S: STANDBY", 1, true, "S:"},
        {"AAWS", 1, false, "AAWS"},
        {"AAWS", 0, true, "AAW"},
        {"AAW", 0, false, "AAW"},
        {"", 0, false, ""},
    };
    // TakeStandby edits its argument, so each case works on a copy of the table text.
    for (const auto& c : standby) {
        std::string text = c.text;
        EXPECT_EQ(DutySetHandler::TakeStandby(text, c.showItems), c.standby) << c.text;
        EXPECT_EQ(text, c.shown) << c.text;
    }
    // DutyKey is the trimmed text before the colon; a text that starts with the colon has nothing
    // before it and comes back whole.
    EXPECT_EQ(DutySetHandler::DutyKey("AAW : ANTI-AIR WARFARE"), "AAW");
    EXPECT_EQ(DutySetHandler::DutyKey(":X"), ":X");
    EXPECT_EQ(DutySetHandler::DutyKey("AAW"), "AAW");

    // DutyKeyLess puts keys that read as numbers first, in numeric order, so -1 < 1.5 < 2 < 10
    // where text order would put "10" before "2"; the other keys follow in text order.
    std::vector<std::string> keys = {"A", "10", "2", "1.5", "B", "-1"};
    std::stable_sort(keys.begin(), keys.end(), DutySetHandler::DutyKeyLess);
    EXPECT_THAT(keys, ElementsAreArray({"-1", "1.5", "2", "10", "A", "B"}));
}

// Each tree line is the hierarchy number, then in brackets the row's own hierarchy text and names,
// indented two more spaces per level; units and an amplification reference follow on the same
// line.
TEST_F(ReadModeSpecialSets, TaskOrganisationTreesByHierarchyNumber)
{
    // "TG 2" counts as number 2, so D roots the second tree and 2.1 hangs under it. In the second
    // case 1.2.1 has no 1.2 to hang from and is drawn as a root, and the amplification after
    // TASKORG/1 is numbered 1) although it comes second in the text.
    Expect({
        {"rows in any order become two trees, children in number order",
         "TASKORG/2.1/E//\nTASKORG/1.2/C//\nTASKORG/1/A//\nTASKORG/TG 2/D//\nTASKORG/1.1/B//\n",
         {"1 SET Task Organization", "  TaskOrg", "    1 [1|A]", "      1.1 [1.1|B]", "      1.2 [1.2|C]",
          "    2 [TG 2|D]", "      2.1 [2.1|E]", "end 1"}},
        {"units of the repeated groups, amplifications numbered in tree order, an orphan as a root",
         "TASKORG/2/B/CDR B/U4//\nAMPN/SECOND.//\nTASKORG/1/A/CDR "
         "A/U1/U2/U3//\nAMPN/FIRST.//\nTASKORG/1.2.1/C//\n",
         {"1 SET Task Organization", "  TaskOrg", "    1 [1|A|CDR A] units: U1|U2|U3 amp 1) FIRST.",
          "    1.2.1 [1.2.1|C]", "    2 [2|B|CDR B] units: U4 amp 2) SECOND.", "end 1"}},
    });
}

TEST_F(ReadModeSpecialSets, TaskOrganisationFallsBackToTheTable)
{
    // Seven children, 1.1 to 1.7, of one parent: more than one level of the diagram takes.
    std::string wide;
    for (int i = 1; i <= 7; ++i) {
        wide += "TASKORG/1." + std::to_string(i) + "/UNIT//\n";
    }
    // A single chain, seven levels deep from 1 to 1.1.1.1.1.1.1, more than the diagram holds.
    std::string deep = "TASKORG/1/A//\n";
    std::string number = "1";
    for (int level = 1; level <= 6; ++level) {
        number += ".1";
        deep += "TASKORG/" + number + "/A//\n";
    }
    const struct
    {
        const char* name;
        std::string sets;
    } cases[] = {
        {"1,2 and 1.2 are one number", "TASKORG/1/A//\nTASKORG/1,2/B//\nTASKORG/1.2/C//\n"},
        {"a row without a number", "TASKORG/1/A//\nTASKORG/HQ/B//\n"},
        {"a level wider than the page", "TASKORG/1/A//\n" + wide},
        {"a tree deeper than the diagram holds", deep},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = Sections(c.sets, 1);
        // lines[0] is the section heading; the fallback shows as lines[1] starting with "  Table "
        // where a tree would give "  TaskOrg".
        ASSERT_GE(lines.size(), 2u) << c.name;
        EXPECT_EQ(lines[1].rfind("  Table ", 0), 0u) << c.name << ": " << lines[1];
    }
}

TEST(ReadModeTaskOrgUtil, HierarchyNumbers)
{
    using TealProxy::ReadMode::TaskOrgUtil;
    // HierarchyText drops a leading designator such as "TG " and returns empty when the text
    // carries no number.
    EXPECT_EQ(TaskOrgUtil::HierarchyText("TG 1.2"), "1.2");
    EXPECT_EQ(TaskOrgUtil::HierarchyText("HQ"), "");
    // Comma and dot both separate components: FirstComponent stops at the comma of "TG 1,2.3" and
    // SeparatorCount counts one of each, which is why 1,2 and 1.2 count as one number above.
    EXPECT_EQ(TaskOrgUtil::FirstComponent("TG 1,2.3"), "TG 1");
    EXPECT_EQ(TaskOrgUtil::SeparatorCount("1,2.3"), 2);
    // ParentNumber drops the last component; a top-level number has an empty parent.
    EXPECT_EQ(TaskOrgUtil::ParentNumber("1.2.3"), "1.2");
    EXPECT_EQ(TaskOrgUtil::ParentNumber("1"), "");
    // ScriptId turns each character other than a letter or digit into _, one for one, so the 12
    // characters of "1.2 (HQ);'x'" give 12.
    EXPECT_EQ(TaskOrgUtil::ScriptId("1.2 (HQ);'x'"), "1_2__HQ___x_");
    // LeadingInteger reads digits up to the first non-digit and clamps at INT_MAX instead of
    // overflowing.
    EXPECT_EQ(TaskOrgUtil::LeadingInteger("99999999999999999999"), INT_MAX);
    EXPECT_EQ(TaskOrgUtil::LeadingInteger("12A"), 12);
}

} // namespace
