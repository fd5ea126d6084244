// The handler chain on hand-built trees: section numbering, table segments, plain, repeatable and
// header sets, free-text and unrecognised sets, positions.
#include "readmode/tests/ReadModeFixture.h"
#include "readmode/tests/TestCatalogue.h"
#include "readmode/tests/TreeHelpers.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace ReadModeTest;
using ::testing::ElementsAreArray;

class ReadModeHandlers : public CatalogueFixture
{
};

// One hand-built message and its expected outline; the tree is a factory, so each case builds its
// nodes only when it runs.
struct OutlineCase
{
    const char* name;
    std::function<MtfNodeList()> tree;
    std::vector<std::string> outline;
};

// Runs each case with the given options, DefaultOptions unless told otherwise, and names the
// failing case.
void ExpectOutlines(TealProxy::MsgDefHelper& document, const std::vector<OutlineCase>& cases,
                    const ReadModeOptions& options = DefaultOptions())
{
    for (const auto& c : cases) {
        MtfNodeList tree = c.tree();
        EXPECT_THAT(ParseOutline(document, tree.get(), options), ElementsAreArray(c.outline)) << c.name;
    }
}

// The Point set holding only "-" has no content and makes no section, so Closing is numbered 2,
// not 3.
TEST_F(ReadModeHandlers, SectionsAreNumberedInOrderAndEmptyOnesGiveUpTheirNumber)
{
    auto document = Rmtest();
    ExpectOutlines(
        *document,
        {
            {"sets without segments, an empty one dropped",
             [] {
                 return Tree(
                     {Set(kGeoDatum, {"WGE"}), Set(kPoint, {"-"}), Set(kClosingText, {"CLOSING", "Done."})});
             },
             {"doc Read Mode Test", "1 SET Geodetic Datum", "  Datum=WGE : WGS 84", "end 1", "2 SET Closing",
              "  Wide /Free Text=Done.", "end 2", "end doc"}},
            {"a segment nested in a plain segment",
             [] {
                 // Sets inside a segment are numbered under it, 1.1 to 1.3; the one-set Inner
                 // Block inside comes out as a table of its single column.
                 return Tree({Segment(kBlock, {Set(kRow, {"R1"}), Segment(kInner, {Set(kInnerPoint, {"P"})}),
                                               Set(kBlockText, {"NOTE", "Text"})})});
             },
             {"doc Read Mode Test", "1 SEG Block", "  1.1 SET Row", "    Column 1=R1", "  end 1.1",
              "  1.2 SEG Inner Block", "    Table Location of HQ", "      P", "  end 1.2", "  1.3 SET Note",
              "    Wide /Free Text=Text", "  end 1.3", "end 1", "end doc"}},
        });
}

TEST_F(ReadModeHandlers, LikeSegmentsBecomeOneTableUnlessTheyDoNotFit)
{
    auto document = Rmtest();
    // block wraps sets in a kBlock segment, so the cases can put several segments of the same
    // definition side by side.
    auto block = [](std::initializer_list<MtfNode*> sets) { return Segment(kBlock, sets); };
    ExpectOutlines(
        *document,
        {
            {"three like segments, then one of another definition",
             [&] {
                 // The three Block segments merge into one table: three field columns and one for
                 // amplification references. The missing second field of A2 leaves an empty cell,
                 // and the AMPN in the third segment becomes reference 1) with a note. Inner Block
                 // has another definition and starts its own section.
                 return Tree({block({Set(kRow, {"A1", "B1"})}), block({Set(kRow, {"A2", nullptr, "C2"})}),
                              block({Set(kRow, {"A3", "B3"}), Set(kAmpn, {"Third row note."})}),
                              Segment(kInner, {Set(kInnerPoint, {"P"})})});
             },
             {"doc Read Mode Test", "1 SEG Block", "  Table Column 1|Column 2|Column 3", "    A1|B1||",
              "    A2||C2|", "    A3|B3||1)", "    note 1) Third row note.", "end 1", "2 SEG Inner Block",
              "  Table Location of HQ", "    P", "end 2", "end doc"}},
            {"a tenth used column",
             [&] {
                 // Ten used columns are more than a table takes (maxColTbl defaults to 9), so both
                 // segments fall back to plain sections with one line per field.
                 return Tree({block({Set(kRow, {"1", "2", "3", "4", "5"})}),
                              block({Set(kRow, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"})})});
             },
             {"doc Read Mode Test", "1 SEG Block",      "  1.1 SET Row",  "    Column 1=1", "    Column 2=2",
              "    Column 3=3",     "    Column 4=4",   "    Column 5=5", "  end 1.1",      "end 1",
              "2 SEG Block",        "  2.1 SET Row",    "    Column 1=1", "    Column 2=2", "    Column 3=3",
              "    Column 4=4",     "    Column 5=5",   "    Column 6=6", "    Column 7=7", "    Column 8=8",
              "    Column 9=9",     "    Column 10=10", "  end 2.1",      "end 2",          "end doc"}},
            {"adjacent sets of one number",
             [&] {
                 // Two Row sets in one segment give no table; each becomes its own section, 1.1
                 // and 1.2.
                 return Tree({block({Set(kRow, {"A"}), Set(kRow, {"B"})})});
             },
             {"doc Read Mode Test", "1 SEG Block", "  1.1 SET Row", "    Column 1=A", "  end 1.1",
              "  1.2 SET Row", "    Column 1=B", "  end 1.2", "end 1", "end doc"}},
            {"a general text in the run",
             [&] {
                 // A general text set in the segment also keeps the segment out of a table.
                 return Tree({block({Set(kRow, {"A"}), Set(kBlockText, {"NOTE", "T"})})});
             },
             {"doc Read Mode Test", "1 SEG Block", "  1.1 SET Row", "    Column 1=A", "  end 1.1",
              "  1.2 SET Note", "    Wide /Free Text=T", "  end 1.2", "end 1", "end doc"}},
        });
}

// In the expected rows ^3 marks a cell spanning three rows, and ~ marks a place covered by a span,
// where no cell is written.
TEST_F(ReadModeHandlers, RepeatableSetsSpanTheirGroupRowsAndCountUsedFields)
{
    auto document = Rmtest();
    ExpectOutlines(
        *document,
        {
            {"three group occurrences and an amplification: spans, no cell under a span",
             [] {
                 // BOX has three group occurrences, so its name and the amplification reference 1)
                 // span the LID, BASE and SIDE rows; CRATE has no parts and gets empty part and
                 // reference cells.
                 return Tree({Set(kItem, {"BOX"},
                                  {Group(kItem, 5, "LID"), Group(kItem, 5, "BASE"), Group(kItem, 5, "SIDE")}),
                              Set(kAmpn, {"Parts listed top down."}), Set(kItem, {"CRATE"})});
             },
             {"doc Read Mode Test", "1 SET Item List", "  Table Item Name|Item Part", "    BOX^3|LID|1)^3",
              "    ~|BASE|~", "    ~|SIDE|~", "    CRATE||", "    note 1) Parts listed top down.", "end 1",
              "end doc"}},
            {"four used fields: each occurrence is a plain section",
             [] {
                 // Four used fields turn each occurrence into a plain section instead of a table
                 // row.
                 return Tree({Set(kItem, {"A", "1", "X", "P"}), Set(kItem, {"B", "2", "Y", "Q"})});
             },
             {"doc Read Mode Test", "1 SET Item List", "  Item Name=A", "  Item Count=1", "  Item Owner=X",
              "  Item Place=P", "end 1", "2 SET Item List", "  Item Name=B", "  Item Count=2",
              "  Item Owner=Y", "  Item Place=Q", "end 2", "end doc"}},
        });
}

TEST_F(ReadModeHandlers, PlainSetsTakeAmplificationsAndSplitUnrecognisedText)
{
    auto document = Rmtest();
    static const char* const kUnknownName = "STRANGE SET.";
    ExpectOutlines(*document,
                   {
                       {"a plain set and its amplification",
                        [] {
                            // An AMPN after a plain set goes into that set's section as a wide
                            // Amplification field.
                            return Tree({Set(kPoint, {"HQ NORTH"}), Set(kAmpn, {"Moved at dawn."})});
                        },
                        {"doc Read Mode Test", "1 SET Point of Origin", "  Location of HQ=HQ NORTH",
                         "  Wide Amplification/Free Text=Moved at dawn.", "end 1", "end doc"}},
                       {"the unrecognised set",
                        [] {
                            // The text is split at "/", and each piece loses its prefix up to ":"
                            // and shows under the label ?; the empty CD piece is left out.
                            MtfNode* set = Set(kUnrecognised, {"AB:first/CD:/third"});
                            // The set's name is title-cased, its full stop dropped and "(unrec)"
                            // added to make the heading.
                            set->name = kUnknownName;
                            return Tree({set});
                        },
                        {"doc Read Mode Test", "1 SET Strange Set (unrec)", "  ?=first", "  ?=third", "end 1",
                         "end doc"}},
                   });
}

// The band line has five parts split by " | ": classification, category, exercise or operation
// name, a from line, and the originator.
TEST_F(ReadModeHandlers, HeaderBandCollectsIdentificationSets)
{
    auto document = Rmtest();
    ReadModeOptions noExerciseCaption = DefaultOptions();
    // With an empty exercise caption, nothing stands before ": BLUE FLAG" in the band.
    noExerciseCaption.exerciseCaption.clear();
    struct Case
    {
        const char* name;
        std::function<MtfNodeList()> tree;
        ReadModeOptions options;
        std::string band;
    } cases[] = {
        {"policy added to the classification",
         [] {
             // NATO is put before SECRET, and ALPHA is shown with its explanation in the second
             // part.
             return Tree({Set(kMsgId, {"RMTEST", "HQ ONE", "NATO", "SECRET", "ALPHA", "12"})});
         },
         DefaultOptions(), "band NATO SECRET | ALPHA : FIRST CATEGORY |  | From HQ ONE, RMTEST, 12 | HQ ONE"},
        {"classification already naming the policy",
         [] {
             // The classification already contains NATO, so it is not prefixed a second time; the
             // null originator leaves the last part empty.
             return Tree({Set(kMsgId, {"RMTEST", nullptr, "NATO", "NATO SECRET"})});
         },
         DefaultOptions(), "band NATO SECRET |  |  | RMTEST | "},
        {"operation after exercise",
         [] {
             return Tree({Set(kExer, {"BLUE FLAG", "BF"}), Set(kOper, {"RED DAWN"}),
                          Set(kMsgId, {"RMTEST", "HQ ONE"})});
         },
         DefaultOptions(),
         "band  |  | BLUE FLAG | Exercise: BLUE FLAG, BF; Operation: RED DAWN, from HQ ONE, RMTEST | HQ ONE"},
        {"operation alone", [] { return Tree({Set(kOper, {"RED DAWN"})}); }, DefaultOptions(),
         "band  |  | RED DAWN | Operation: RED DAWN | "},
        {"no exercise caption in the error texts", [] { return Tree({Set(kExer, {"BLUE FLAG"})}); },
         noExerciseCaption, "band  |  | BLUE FLAG | : BLUE FLAG | "},
    };
    for (const auto& c : cases) {
        MtfNodeList tree = c.tree();
        std::vector<std::string> outline = ParseOutline(*document, tree.get(), c.options);
        ASSERT_GE(outline.size(), 2u) << c.name;
        EXPECT_EQ(outline[1], c.band) << c.name;
        // Three lines means the title, the band and end doc, with nothing else.
        EXPECT_EQ(outline.size(), 3u) << c.name << ": identification sets never become sections";
    }
}

TEST_F(ReadModeHandlers, TablesWithoutColumnsLeaveTheirNotesAsFreeText)
{
    auto document = Rmtest();
    ReadModeOptions options = DefaultOptions();
    // addTable is called directly, on a table whose cells are only "-", empty or "&nbsp;".
    ReadModeBuilder builder(*document, options);
    Section section("S", "SET1", "SET");
    auto table = std::make_unique<Table>();
    table->header = {"A", "B"};
    table->rows.resize(2);
    table->rows[0].emplace_back("-");
    table->rows[1].emplace_back("");
    table->rows[1].emplace_back("&nbsp;");
    table->notes.push_back({"1)", "First note."});
    table->amplificationCaption = "Amplification";
    // With no column holding a value the table is dropped, and its single note is kept as a wide
    // field labelled with amplificationCaption.
    builder.addTable(std::move(table), section);
    ASSERT_EQ(section.contents.size(), 1u);
    auto* field = dynamic_cast<WideField*>(section.contents[0].get());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->label, "Amplification");
    EXPECT_EQ(field->value, "First note.");
}

TEST_F(ReadModeHandlers, PositionsAreRecognisedOnlyOnWgs84)
{
    auto document = Rmtest();
    ReadModeOptions options = DefaultOptions();
    options.includePositionFieldMarkers = true;
    struct Case
    {
        const char* datum; // nullptr: no GEODATUM set
        bool asked;
    } cases[] = {{"WGE", true}, {"NAD", true}, {nullptr, true}, {"WGE", false}};
    for (const auto& c : cases) {
        // Markers are set per case; a position is recognised only when they are asked for and the
        // datum is WGE or no GEODATUM set is sent.
        options.includePositionFieldMarkers = c.asked;
        MtfNodeList tree = c.datum ? Tree({Set(kGeoDatum, {c.datum}), Set(kPoint, {"4530N01230E"})})
                                   : Tree({Set(kPoint, {"4530N01230E"})});
        MessageParser parser(*document, options);
        Forms::Engine::MtfTree whole(tree.get());
        // VisitMessage fills parser.model() directly, so the field's position data can be read
        // without going through an outline.
        parser.VisitMessage(whole);
        const auto& sections = parser.model().children;
        // The Point of Origin section is the last one whether or not a Geodetic Datum section
        // comes before it.
        const auto& point = static_cast<const Section&>(*sections.back());
        const auto& field = static_cast<const Field&>(*point.contents.front());
        // expected holds only for the first and third cases: WGE with markers asked for, and no
        // datum with markers asked for.
        const bool expected = c.asked && (!c.datum || std::string(c.datum) == "WGE");
        EXPECT_EQ(field.positionFormat, expected ? kLatitudeLongitude : kNoPosition)
            << (c.datum ? c.datum : "none");
        EXPECT_EQ(field.latitude.has_value(), expected);
        if (expected) {
            EXPECT_DOUBLE_EQ(*field.latitude, 45.5);
            EXPECT_DOUBLE_EQ(*field.longitude, 12.5);
        }
    }
}

} // namespace
