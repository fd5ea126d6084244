// The models of the shipped sample messages, compared with their expected outlines: header band,
// numbered sections, fields, and tables with spans ("^n") and covered cells ("~").
#include "readmode/tests/ReadModeFixture.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace ReadModeTest;
using TealProxy::Testing::ReadSample;
using ::testing::ElementsAreArray;

// The function-local static is built on first use and returned by reference, so a Case can hold a
// const reference to it for the whole run without copying. Adjacent string literals with no comma
// between them join into a single outline line.
const std::vector<std::string>& OpgenOutline()
{
    static const std::vector<std::string> outline = {
        "doc Operational General Matters",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one band line, split for width
        "band NATO : NORTH ATLANTIC TREATY ORGANIZATION UNCLASSIFIED |  | NORTHERN LANTERN 26 | Exercise: "
        "NORTHERN LANTERN 26, NL26, from CTF 471, OPGEN, APP-11(C), CHANGE01, 0042, MAR : MARCH | CTF 471",
        "1 SET Reference",
        "  Table Serial Letter|Communication Type|Originator|Date-Time Group",
        "    A|MSG : MESSAGE|CTF 471|151800ZMAR2026",
        "end 1",
        "2 SET Geodetic Datum",
        "  Geodetic Datum=WGE : WORLD GEODETIC SYSTEM 1984",
        "end 2",
        "3 SET Situation",
        "  Wide /Free Text=SURFACE GROUP ASSEMBLES WEST OF POINT KESTREL FROM 171200Z.",
        "end 3",
        "4 SEG Unit Report",
        "  Table Unit Designator|Unit Type|Position|Date-Time Group|Course|Speed",
        "    FFG HALCYON|FFG : GUIDED MISSILE FRIGATE|5412N00315W|171200ZMAR2026|095|012",
        "    FFG MERIDIAN|FFG : GUIDED MISSILE FRIGATE|5420N00301W|171300ZMAR2026||",
        "end 4",
        "5 SET Task Organization",
        "  TaskOrg",
        "    471 [TF 471|SURFACE ACTION FORCE|CTF 471]",
        "      471.1 [TG 471.1|ESCORT GROUP|CTG 471.1] units: FFG HALCYON|FFG MERIDIAN",
        "      471.2 [TG 471.2|SUPPORT GROUP|CTG 471.2] units: AOR BRAMBLE amp 1) BRAMBLE JOINS AT POINT "
        "KESTREL.",
        "end 5",
        "6 SET Duty Assignment",
        "  Duty |FFG HALCYON|FFG MERIDIAN|AOR BRAMBLE",
        "    nhd Amplifications||1)|",
        "    AAW : ANTI-AIR WARFARE|X|S|-",
        "    ASW : ANTI-SUBMARINE WARFARE|S|X|-",
        "    EW : ELECTRONIC WARFARE|-|-|X",
        "    note 1) MERIDIAN HOLDS AAW STANDBY UNTIL 180600Z.",
        "end 6",
        "7 SET Commanders Intent",
        "  Wide /Free Text=MAINTAIN A CONTINUOUS SURFACE PICTURE.",
        "end 7",
        "8 SET Remarks",
        "  Wide /Free Text=EXAMPLE WRITTEN FOR ENGINE TESTS.",
        "end 8",
        "end doc",
    };
    return outline;
}

// The band line shows empty clas, cat and left fields as blanks between the bars. Only centre and
// right are set for this sample.
const std::vector<std::string>& CommsOutline()
{
    static const std::vector<std::string> outline = {
        "doc Communications Tasking",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one band line, split for width
        "band  |  |  | From CTG 471.1, OPTASK COMMS, APP-11(C), CHANGE01, 0007, MAR : MARCH | CTG 471.1",
        "1 SET Communications Plan-Bravo-CTF 471 Comms Directive",
        "  ComPlan",
        "end 1",
        "2 SET Antijam Column Identification",
        "  Table Column Designator in the Antijam Plan|Current Column Identifier",
        "    A : FIRST ALTERNATIVE|K7",
        "    C : THIRD ALTERNATIVE|M2",
        "end 2",
        "3 SET Antijam Line Identification",
        "  Table Circuit Line Number|Current Line Identifier for the Circuit Line",
        "    1|ALPHA",
        "    3|DELTA",
        "end 3",
        "end doc",
    };
    return outline;
}

// This outline has no band line because all five band fields stay empty for this message. Every
// value appears as a plain "label=value" field.
const std::vector<std::string>& VmfOutline()
{
    static const std::vector<std::string> outline = {
        "doc Position Report",
        "1 SET Unit Identification",
        "  Unit Reference Number=204117",
        "  Unit Name=ALPHA 6",
        "end 1",
        "2 SET Location",
        "  Latitude=541200N",
        "  Longitude=0031500W",
        "  Course=095",
        "  Speed=012",
        "end 2",
        "3 SET Observation Time",
        "  Observation Time=171230",
        "end 3",
        "end doc",
    };
    return outline;
}

// The nested segments show one more indent step per level. In section 4, "^2" marks the first
// three cells and the last cell as spanning two rows. The next row covers them with "~" and has
// only its own track position.
const std::vector<std::string>& SitrepOutline()
{
    static const std::vector<std::string> outline = {
        "doc Situation Report",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one band line, split for width
        "band NATO : NORTH ATLANTIC TREATY ORGANIZATION RESTRICTED |  | HARBOUR DRILL | Exercise: HARBOUR "
        "DRILL, HD26; Operation: SILENT HARBOUR, CTF 471 OPLAN 7, from CTG 471.1, SITREP, APP-11(C), "
        "CHANGE01, 0015, MAR : MARCH | CTG 471.1",
        "1 SET Geodetic Datum",
        "  Geodetic Datum=WGE : WORLD GEODETIC SYSTEM 1984",
        "end 1",
        "2 SEG Area Report",
        "  2.1 SET Subject",
        "    Subject=NORTHERN APPROACHES",
        "  end 2.1",
        "  2.2 SEG Unit in Area",
        "    Table Unit Designator|Unit Type|Position|Date-Time Group",
        "      FFG HALCYON|FFG : GUIDED MISSILE FRIGATE|5412N00315W|171200ZMAR2026",
        "      FFG MERIDIAN|FFG : GUIDED MISSILE FRIGATE||",
        "  end 2.2",
        "end 2",
        "3 SEG Area Report",
        "  3.1 SET Subject",
        "    Subject=SOUTHERN APPROACHES",
        "  end 3.1",
        "  3.2 SEG Unit in Area",
        "    Table Unit Designator|Unit Type",
        "      AOR BRAMBLE|AOR : REPLENISHMENT OILER",
        "  end 3.2",
        "end 3",
        "4 SET Contact Report",
        "  Table Contact Designator|Course|Speed|Track Position",
        "    SKUNK A^2|095^2|012^2|5415N00320W|1)^2",
        "    ~|~|~|5416N00318W|~",
        "    SKUNK B|270|008||",
        "    note 1) CONTACT FADED AT 1300Z.",
        "end 4",
        "5 SET Assessment",
        "  Wide /Free Text=NO HOSTILE INTENT OBSERVED.",
        "end 5",
        "end doc",
    };
    return outline;
}

// The subclass adds nothing; it only gives these tests their suite name.
class ReadModeSamples : public ReadModeFixture
{
};

TEST_F(ReadModeSamples, EachShippedSampleBecomesItsOutline)
{
    // outline refers to the statics above, which live until the program ends. entry is held by
    // value and copied into Open on each pass.
    struct Case
    {
        TealProxy::TemplateEntryHolder entry;
        const char* sample = nullptr;
        const std::vector<std::string>& outline;
    } cases[] = {{Opgen(), "opgen-valid.txt", OpgenOutline()},
                 {OptaskComms(), "optask-comms-valid.txt", CommsOutline()},
                 {K051(), "k05.1-valid.txt", VmfOutline()},
                 {Entry("SITREP", "APP-11(C) CHANGE01"), "sitrep-valid.txt", SitrepOutline()}};
    for (const auto& c : cases) {
        auto document = Open(c.entry, ReadSample(c.sample));
        // ElementsAreArray checks both the count and the order of the lines. The sample name in
        // the message tells which case failed.
        EXPECT_THAT(OutlineOf(*document), ElementsAreArray(c.outline)) << c.sample;
    }
}

// The lines of the outline from the first that starts with the first expected line on, as many as
// expected.
std::vector<std::string> Excerpt(const std::vector<std::string>& outline,
                                 const std::vector<std::string>& expected)
{
    // An empty expected vector has no front(), so each case must give at least one line. Matching
    // is by prefix, so the first expected line may be given shorter than the outline line it
    // matches.
    const auto first = std::find_if(outline.begin(), outline.end(), [&](const std::string& line) {
        return line.starts_with(expected.front());
    });
    // When no line matches, first is end(), available is 0, and the excerpt is empty; the
    // comparison then fails and prints the whole outline. For example, a match at index 37 of 40
    // lines with 4 expected gives only 3 lines.
    const auto available = static_cast<std::size_t>(outline.end() - first);
    return {first, first + static_cast<long>(std::min(available, expected.size()))};
}

// Sets with field groups: each group has columns of its own under its own captions, and a field
// outside the groups stands once per set, spanning the set's rows.
TEST_F(ReadModeSamples, FieldGroupsKeepTheirOwnColumns)
{
    struct Case
    {
        TealProxy::TemplateEntryHolder entry;
        const char* sample = nullptr;
        // The first expected line is the table header, and each row follows with the indentation
        // it has inside its section.
        std::vector<std::string> expected;
    } cases[] = {
        {Entry("OPTASK EW", "APP-11(C) CHANGE01"),
         "optask-ew-groups.txt",
         {"  Table Emission Control Plan Details|Equipment Index and Radiation Status Indicator|Excepted "
          "Unit",
          "    PLAN QUIET^2|12A|FFG 221", "    ~|35A|FFG 224", "    PLAN QUIET||FFG 230"}},
        {OptaskComms(),
         "optask-comms-groups.txt",
         {"  Table Unit Designator|Circuit Line Number|Effective From|Assignment Remark",
          "    FFG 221^2|1|151200ZMAR2026^2|Guard both lines until relieved.^2", "    ~|2|~|~",
          "    FFG 224|2|160600ZMAR2026|-"}},
    };
    for (const auto& c : cases) {
        auto document = Open(c.entry, ReadSample(c.sample));
        const std::vector<std::string> outline = OutlineOf(*document);
        // The whole outline is printed on failure, so a table that moved or lost its header can
        // still be found.
        EXPECT_THAT(Excerpt(outline, c.expected), ElementsAreArray(c.expected))
            << c.sample << "\n"
            << ::testing::PrintToString(outline);
    }
}

// Emission-control sets without a plan set to draw them as a matrix are shown by the ordinary
// handlers: the equipment, the unit, the amplification and the narrative all stay in the model.
TEST_F(ReadModeSamples, EmissionControlSetsWithoutAPlanAreShownAsSets)
{
    auto document = Open(Entry("OPTASK EW", "APP-11(C) CHANGE01"), ReadSample("optask-ew-no-plan.txt"));
    const std::vector<std::string> outline = OutlineOf(*document);
    // HasSubstr matches anywhere in a line, so the indentation and the neighbouring cells of a row
    // do not matter here.
    for (const char* text : {"12|HF RADIO (ALL BANDS)", "A|FLAGSHIP", "DESCRIPTIONS APPLY TO THE NEXT PLAN.",
                             "PLANS FOLLOW BY SEPARATE MESSAGE."}) {
        EXPECT_THAT(outline, ::testing::Contains(::testing::HasSubstr(text)))
            << ::testing::PrintToString(outline);
    }
}

// The sample is parsed and validated by the engine alone, without the read-mode parser. A failure
// here points to the sample text rather than to the SitrepOutline case above.
TEST_F(ReadModeSamples, TheSituationReportSampleIsValid)
{
    using namespace Forms::Engine;
    const MsgId sitrep{"SITREP", "APP-11(C) CHANGE01", "SITREP"};
    const std::string text = ReadSample("sitrep-valid.txt");
    // kind is unused; a non-zero code or a set errors value means the text itself did not parse
    // cleanly.
    auto [errors, tree, kind, code] = ParseMsg(sitrep, 0, 0, 0, RawView(text), false, false);
    ASSERT_TRUE(tree);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(errors);
    // A falsy result means validation found no error. The failure message dereferences the result,
    // which is only reached when it holds an error.
    auto validation = ValidateMsg(sitrep, kCheckAll, 0, 0, 0, tree.Get(), false, false);
    EXPECT_FALSE(validation) << validation->errorNumber << " " << validation->setName;
}

TEST_F(ReadModeSamples, WithoutTreeTheModelHasNoSections)
{
    auto document = Open(K051(), ReadSample("k05.1-valid.txt"));
    // With a null root, the model still gets the message name from the document, but no band line
    // and no sections.
    EXPECT_THAT(ParseOutline(*document, nullptr), ElementsAreArray({"doc Position Report", "end doc"}));
}

} // namespace
