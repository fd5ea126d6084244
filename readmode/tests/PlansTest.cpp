// The communications plan of OPTASK COMMS and the emission-control plan of OPTASK EW: the shipped
// samples and variants of them as outlines with the matrices written out, the cases that leave a
// plan to the ordinary sections, and the plans' JSON and HTML with message text escaped.
#include "proxy/json/ErrorTexts.h"
#include "readmode/handlers/ComPlanParser.h"
#include "readmode/handlers/EmconCells.h"
#include "readmode/handlers/EmconCodes.h"
#include "readmode/html/PlanHtml.h"
#include "readmode/json/PlanJson.h"
#include "readmode/tests/ReadModeFixture.h"
#include "readmode/text/DisplayTexts.h"
#include "tests/support/FileText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>

namespace {

using namespace ReadModeTest;
using TealProxy::Testing::ReadSample;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// The text of an object holding the members one plan writer writes.
template <typename Write>
std::string PlanJsonText(Write write)
{
    // Plan writers write members rather than a whole object, so this helper opens the object
    // before the writer runs and closes it after.
    std::string json;
    JsonTextWriter out(json);
    out.OpenObject();
    write(out);
    out.Close();
    return json;
}

// Joins the parts with "|" and adds no bar at either end, so {"a", "", "b"} gives "a||b" and an
// empty vector gives "".
std::string Cells(const std::vector<std::string>& parts)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        text += (i ? "|" : "") + parts[i];
    }
    return text;
}

// The outline with both matrices written out: "ahd", "hdr", one line per row and the notes; a
// line feed in a cell shows as "/".
class PlanRecorder : public RecordingVisitor
{
public:
    // Adds " fnt" when the plan has footnotes and " No1)" when priorityNote is set. The "ahd" line
    // is written only when the plan has an anti-jam header.
    void ComPlan(const TealProxy::ReadMode::ComPlan& plan) override
    {
        lines.push_back("  ComPlan" + std::string(plan.footnotes ? " fnt" : "") +
                        (plan.priorityNote ? " No1)" : ""));
        if (!plan.antiJamHeader.empty()) {
            lines.push_back("    ahd " + Cells(plan.antiJamHeader));
        }
        lines.push_back("    hdr " + Cells(plan.header));
        for (const auto& row : plan.rows) {
            std::string text = Cells(row);
            // A line feed inside a cell becomes "/" so that each row stays one outline line; "
            // 243.000\n (A3E-Y)" shows as " 243.000/ (A3E-Y)".
            std::replace(text.begin(), text.end(), '\n', '/');
            lines.push_back("    " + text);
        }
        Notes(plan.notes);
    }
    void EmconTable(const TealProxy::ReadMode::EmconTable& table) override
    {
        // The plan number comes first, then the name, as in "  Emcon 1 PLAN QUIET".
        lines.push_back("  Emcon " + table.planNumber + " " + table.planName);
        lines.push_back("    hdr " + Cells(table.header));
        for (const auto& row : table.rows) {
            lines.push_back("    " + Cells(row));
        }
        Notes(table.notes);
    }

private:
    // Writes each note as its reference and then its text, after the matrix rows.
    void Notes(const std::vector<TableNote>& notes)
    {
        for (const auto& note : notes) {
            lines.push_back("    note " + note.reference + " " + note.text);
        }
    }
};

// Replaces only the first occurrence of from. When from is absent, the test records a failure and
// the text comes back unchanged, so a changed sample fails visibly instead of quietly repeating
// the unaltered case.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

class ReadModePlans : public ReadModeFixture
{
protected:
    // The emission-control texts are loaded before each test and cleared after it, so no test sees
    // texts left by another. The built-in caption test clears them itself.
    void SetUp() override
    {
        TealProxy::ClearErrorTexts();
        TealProxy::LoadErrorTexts(std::string(TEAL_SOURCE_DIR) + "/readmode/data/emcon-texts.xml", nullptr);
    }
    void TearDown() override { TealProxy::ClearErrorTexts(); }

    // Opens the text against the given template entry, parses it into the read-mode model, and
    // returns the outline the recorder writes for that model.
    std::vector<std::string> Plans(TealProxy::TemplateEntryHolder entry, const std::string& text)
    {
        auto document = Open(std::move(entry), text);
        MessageParser parser(*document, DefaultOptions());
        Forms::Engine::MtfTree tree(document->Root());
        parser.VisitMessage(tree);
        PlanRecorder recorder;
        parser.model().accept(recorder);
        return recorder.lines;
    }
    std::vector<std::string> Comms(const std::string& text) { return Plans(OptaskComms(), text); }
    std::vector<std::string> Ew(const std::string& text)
    {
        return Plans(Entry("OPTASK EW", "APP-11(C) CHANGE01"), text);
    }
};

// Eight header cells: line name, line number, circuit title, then the groups A to E in order.
const char* const kHeader = "    hdr Line Name|No|Circuit Title|A|B|C|D|E";

TEST_F(ReadModePlans, TheCommunicationsSampleShowsOnePlanWithPrioritiesFootnotesAndAntiJamNames)
{
    // The rest of the message (header band, anti-jam sections) is in the samples' outlines.
    const std::vector<std::string> expected = {
        "1 SET Communications Plan-Bravo-CTF 471 Comms Directive",
        "  ComPlan fnt No1)",
        "    ahd  | | |K7| |M2| | ",
        kHeader,
        "    DELTA|3|SURFACE PICTURE| | | 4.2155/ (J3E-Y)| | 8.4150/ (J3E-L)|",
        "    ALPHA|1|TASK GROUP COMMON| 243.000/ (A3E-Y)| 251.900/ (A3E-C)| | | |",
        "    |2|AIR CONTROL| 282.800/ (A3E-Y)| | | | |2)",
        "    note 1) PRIORITY APPLIES DURING EMCON BRAVO.",
        "    note 2) LINE 2 SHIFTS TO ALTERNATE AT NIGHT.",
        "end 1",
    };
    const std::vector<std::string> outline = Comms(ReadSample("optask-comms-valid.txt"));
    ASSERT_GE(outline.size(), 2 + expected.size());
    EXPECT_THAT(std::vector<std::string>(outline.begin() + 2,
                                         outline.begin() + 2 + static_cast<long>(expected.size())),
                ElementsAreArray(expected));
}

// Variants of the sample: each case replaces one line and names the matrix lines it expects.
TEST_F(ReadModePlans, CommunicationsPlanVariants)
{
    const std::string sample = ReadSample("optask-comms-valid.txt");
    // These are the anti-jam column and line identifiers. Removing both leaves the "ahd" row and
    // the line names empty.
    const std::string anyLines = "AJCOLID/A/K7/C/M2//\nAJLINEID/1/ALPHA/3/DELTA//\n";
    // Each case holds only the matrix part of the outline, found below by searching from the "
    // ComPlan" line up to the next line starting with "end".
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::string> matrix; // from "ComPlan" to the last note
    } cases[] = {
        {"groups B and D only, a line number with letters around its digits",
         Replaced(
             Replaced(Replaced(sample, "FREQPLAN/LINE 1/TASK GROUP COMMON/A/243.000/A3E/Y/B/251.900/A3E/C//",
                               "FREQPLAN/LINE 1A/TASK GROUP COMMON/D/243.000/A3E/Y/B/251.900//"),
                      anyLines, ""),
             "CCTPRI/3/1//\nAMPN/PRIORITY APPLIES DURING EMCON BRAVO.//\n", ""),
         {"  ComPlan fnt", kHeader, "    |1|TASK GROUP COMMON| | 251.900| | 243.000/ (A3E-Y)| |",
          "    |2|AIR CONTROL| 282.800/ (A3E-Y)| | | | |1)",
          "    |3|SURFACE PICTURE| | | 4.2155/ (J3E-Y)| | 8.4150/ (J3E-L)|",
          "    note 1) LINE 2 SHIFTS TO ALTERNATE AT NIGHT."}},
        {"without line identifiers there is no anti-jam row, even with column identifiers",
         Replaced(Replaced(sample, "AJLINEID/1/ALPHA/3/DELTA//\n", ""),
                  "AMPN/LINE 2 SHIFTS TO ALTERNATE AT NIGHT.//\n", ""),
         {"  ComPlan No1)", kHeader, "    |3|SURFACE PICTURE| | | 4.2155/ (J3E-Y)| | 8.4150/ (J3E-L)|",
          "    |1|TASK GROUP COMMON| 243.000/ (A3E-Y)| 251.900/ (A3E-C)| | | |",
          "    |2|AIR CONTROL| 282.800/ (A3E-Y)| | | | |",
          "    note 1) PRIORITY APPLIES DURING EMCON BRAVO."}},
        {"a reference to a line no frequency plan has",
         Replaced(Replaced(sample, "COMPLAN/BRAVO/CTF 471 COMMS DIRECTIVE/1/2/3//", "COMPLAN/BRAVO/-/9//"),
                  anyLines, ""),
         {"  ComPlan fnt No1)", kHeader, "    |3|SURFACE PICTURE| | | 4.2155/ (J3E-Y)| | 8.4150/ (J3E-L)|",
          "    |1|TASK GROUP COMMON| 243.000/ (A3E-Y)| 251.900/ (A3E-C)| | | |", "    |9| | | | | | | ",
          "    |2|AIR CONTROL| 282.800/ (A3E-Y)| | | | |2)",
          "    note 1) PRIORITY APPLIES DURING EMCON BRAVO.",
          "    note 2) LINE 2 SHIFTS TO ALTERNATE AT NIGHT."}},
    };
    // The matrix is cut from the first "  ComPlan" line up to, but not including, the next line
    // starting with "end".
    for (const auto& c : cases) {
        const std::vector<std::string> outline = Comms(c.text);
        auto first = std::find_if(outline.begin(), outline.end(),
                                  [](const std::string& line) { return line.rfind("  ComPlan", 0) == 0; });
        ASSERT_NE(first, outline.end()) << c.name;
        auto last = std::find_if(first, outline.end(),
                                 [](const std::string& line) { return line.rfind("end", 0) == 0; });
        EXPECT_THAT(std::vector<std::string>(first, last), ElementsAreArray(c.matrix)) << c.name;
    }
}

TEST_F(ReadModePlans, TwoPlansShareOutTheirLinesAndTheLastShowsTheRest)
{
    std::string text = ReadSample("optask-comms-valid.txt");
    text = Replaced(text, "COMPLAN/BRAVO/CTF 471 COMMS DIRECTIVE/1/2/3//",
                    "COMPLAN/BRAVO/-/1/2//\nCOMPLAN/CHARLIE/-/2//");
    text = Replaced(text, "CCTPRI/3/1//\nAMPN/PRIORITY APPLIES DURING EMCON BRAVO.//\n", "");
    text = Replaced(text, "AMPN/LINE 2 SHIFTS TO ALTERNATE AT NIGHT.//\n", "");
    const std::vector<std::string> outline = Comms(text);
    const std::vector<std::string> expected = {
        "1 SET Communications Plan-Bravo",
        "  ComPlan",
        "    ahd  | | |K7| |M2| | ",
        kHeader,
        "    ALPHA|1|TASK GROUP COMMON| 243.000/ (A3E-Y)| 251.900/ (A3E-C)| | | |",
        "    |2|AIR CONTROL| 282.800/ (A3E-Y)| | | | |",
        "end 1",
        "2 SET Communications Plan-Charlie",
        "  ComPlan",
        "    ahd  | | |K7| |M2| | ",
        kHeader,
        "    |2| | | | | | | ",
        "    DELTA|3|SURFACE PICTURE| | | 4.2155/ (J3E-Y)| | 8.4150/ (J3E-L)|",
        "end 2",
    };
    ASSERT_GE(outline.size(), 2 + expected.size());
    EXPECT_THAT(std::vector<std::string>(outline.begin() + 2,
                                         outline.begin() + 2 + static_cast<long>(expected.size())),
                ElementsAreArray(expected));
}

// When the plan cannot be built, no ComPlan node is made and the frequency plan shows as ordinary
// "Frequency Plan" sections. That happens with a bad group letter, a line number used twice, one
// letter in two groups, or no COMPLAN set.
TEST_F(ReadModePlans, AnUnusablePlanIsShownAsItsSets)
{
    const std::string sample = ReadSample("optask-comms-valid.txt");
    struct Case
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"a group letter outside A to E", ReadSample("optask-comms-faulty.txt")},
        {"two lines with one number", Replaced(sample, "FREQPLAN/LINE 2/", "FREQPLAN/LINE 1/")},
        {"one letter in two groups", Replaced(sample, "/A/282.800/A3E/Y//", "/A/282.800/A3E/Y/A/283.000//")},
        {"no plan set", Replaced(sample, "COMPLAN/BRAVO/CTF 471 COMMS DIRECTIVE/1/2/3//\n", "")},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> outline = Comms(c.text);
        EXPECT_THAT(outline, Not(::testing::Contains(HasSubstr("ComPlan")))) << c.name;
        EXPECT_THAT(outline, ::testing::Contains(HasSubstr("SET Frequency Plan"))) << c.name;
    }
}

TEST_F(ReadModePlans, MarkupInACircuitTitleComesOutEscaped)
{
    std::string text = Replaced(ReadSample("optask-comms-valid.txt"), "/TASK GROUP COMMON/", "/<B>X<I>/");
    auto document = Open(OptaskComms(), text);
    MessageParser parser(*document, DefaultOptions());
    Forms::Engine::MtfTree tree(document->Root());
    parser.VisitMessage(tree);
    // The plan is expected to be the last item in the first section's contents.
    const auto& section = static_cast<const Section&>(*parser.model().children.at(0));
    ASSERT_FALSE(section.contents.empty());
    const auto* plan = dynamic_cast<const TealProxy::ReadMode::ComPlan*>(section.contents.back().get());
    ASSERT_NE(plan, nullptr);
    std::string html;
    TextMarks marks;
    WriteComPlanHtml(html, *plan, marks);
    // The same check runs on both the JSON and the HTML: the title's tags appear only in escaped
    // form.
    for (const std::string& written :
         {PlanJsonText([&](JsonTextWriter& out) { WriteComPlanJson(out, *plan); }), html}) {
        EXPECT_THAT(written, HasSubstr("&lt;B&gt;X&lt;I&gt;"));
        EXPECT_THAT(written, Not(HasSubstr("<B>")));
    }
}

TEST(ReadModeComPlanParser, LineNumbersKeepTheStretchFromFirstToLastDigit)
{
    // The result keeps everything from the first digit through the last, including any non-digits
    // between them. Text with no digit comes back whole, and empty text stays empty.
    EXPECT_EQ(ComPlanParser::digitStretch("Line 12a"), "12");
    EXPECT_EQ(ComPlanParser::digitStretch("L1-2X"), "1-2");
    EXPECT_EQ(ComPlanParser::digitStretch("none"), "none");
    EXPECT_EQ(ComPlanParser::digitStretch(""), "");
}

TEST_F(ReadModePlans, TheElectronicWarfareSampleShowsOneMatrixPerPlan)
{
    const std::vector<std::string> expected = {
        "1 SET Emission Control Format",
        "  Emcon 1 PLAN QUIET",
        "    hdr |12 SEARCH RADAR C-D BAND|35 IFF transponder|130 AIS|40 All jammers",
        "    A FLAGSHIP|S|A|X|-|-",
        "    C Destroyers and frigates|A|-|-|S|-|2)",
        "    note AMPN 1) DESCRIPTIONS APPLY TO ALL PLANS.",
        "    note 2) FRIGATES RADIATE ON ORDER ONLY.",
        "  Emcon 2 PLAN OPEN",
        "    hdr |12 SEARCH RADAR C-D BAND|35 IFF transponder|130 AIS|40 All jammers",
        "    A FLAGSHIP|A|A|-|-|-",
        "    C Destroyers and frigates|-|-|-|-|-",
        "    note AMPN 1) DESCRIPTIONS APPLY TO ALL PLANS.",
        "    note NARR PLAN OPEN TAKES EFFECT AT 180000Z.",
        "end 1",
        "end doc",
    };
    // Only the tail of the outline is compared. Each plan gets its own matrix, and the shared AMPN
    // note is repeated under both plans.
    const std::vector<std::string> outline = Ew(ReadSample("optask-ew-valid.txt"));
    ASSERT_GE(outline.size(), expected.size());
    EXPECT_THAT(std::vector<std::string>(outline.end() - static_cast<long>(expected.size()), outline.end()),
                ElementsAreArray(expected));
}

// Without the browser's error-text file the captions are the built-in English ones; the file's
// texts, where present, are those the built-in ones repeat for translators.
TEST_F(ReadModePlans, WithoutTheErrorTextFileCaptionsAreTheBuiltInOnes)
{
    TealProxy::ClearErrorTexts();
    ReadModeOptions options;
    options.Fill();
    EXPECT_EQ(options.exerciseCaption, "Exercise");
    EXPECT_EQ(options.operationCaption, "Operation");
    EXPECT_EQ(options.fromCaption, "from");
    // With the texts cleared, the outline still shows the same column captions and unit names as
    // when the file is loaded.
    const std::vector<std::string> outline = Ew(ReadSample("optask-ew-valid.txt"));
    EXPECT_THAT(outline, ::testing::Contains(
                             "    hdr |12 SEARCH RADAR C-D BAND|35 IFF transponder|130 AIS|40 All jammers"));
    EXPECT_THAT(outline, ::testing::Contains(HasSubstr("    C Destroyers and frigates|")));

    const std::string xml =
        TestSupport::ReadFile(std::string(TEAL_SOURCE_DIR) + "/readmode/data/emcon-texts.xml");
    // Checks each key/value entry of the file against the built-in text for that key. "(none)"
    // turns a missing built-in text into a readable mismatch instead of a null string.
    const std::regex entry(R"re(<text key="([^"]+)" value="([^"]+)"/>)re");
    std::size_t count = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), entry); it != std::sregex_iterator(); ++it) {
        const char* builtIn = BuiltInText((*it)[1].str());
        EXPECT_EQ(builtIn ? std::string(builtIn) : "(none)", (*it)[2].str()) << (*it)[1].str();
        ++count;
    }
    // More than 80 entries must match, so a file the pattern no longer reads cannot pass with zero
    // checks.
    EXPECT_GT(count, 80U);
    // Every code in both code maps must name a key that has a built-in text.
    for (const auto* codes : {&EmconUnitCodes(), &EmconEquipmentCodes()}) {
        for (const auto& [code, key] : *codes) {
            EXPECT_NE(BuiltInText(key), nullptr) << key;
        }
    }
}

TEST_F(ReadModePlans, EmissionControlCellsMergeStatusesAndSkipUnusableValues)
{
    // Unit A's cell merges 12S and 12A into "S A" and drops the repeated 12S. The values 12s,
    // 1234S and A12 add no column, so only 12 and 40 appear. Cells with no status show "-".
    const std::string text = "MSGID/OPTASK EW/APP-11(C)/CHANGE01/CTF 471/0010/MAR//\n"
                             "EMCONPL/P/A/12S/12A/12S/12s/1234S/A12//\n"
                             "EMCONPL/P/B/40-//\n";
    const std::vector<std::string> expected = {
        "  Emcon 1 P",
        "    hdr |12 Radar, C-D bands|40 All jammers",
        "    A Aircraft carriers|S A|-",
        "    B Cruisers|-|-",
        "end 1",
    };
    const std::vector<std::string> outline = Ew(text);
    auto first = std::find(outline.begin(), outline.end(), expected.front());
    ASSERT_NE(first, outline.end()) << ::testing::PrintToString(outline);
    EXPECT_THAT(std::vector<std::string>(first, first + static_cast<long>(expected.size())),
                ElementsAreArray(expected));
}

TEST(ReadModeEmconCells, ColumnKeysOrderEquipmentByTensDigit)
{
    std::vector<std::string> keys = {EmconColumnKey("40"), EmconColumnKey("130"), "", EmconColumnKey("35"),
                                     EmconColumnKey("5")};
    // EmconColumnKeyLess puts the empty key first, then 5, 35, 130, 40. The 35 and 130 keys do not
    // keep their insertion order, so the key carries more than the tens digit.
    std::stable_sort(keys.begin(), keys.end(), EmconColumnKeyLess);
    std::vector<std::string> numbers;
    for (const auto& key : keys) {
        numbers.push_back(EmconColumnNumber(key));
    }
    EXPECT_THAT(numbers, ElementsAreArray({"", "5", "35", "130", "40"}));
    // A bare number is not a column key, so no number is read back from it.
    EXPECT_EQ(EmconColumnNumber("12"), "");
    // These three strings are refused. The accepted cell below splits into plan "1", letters "AB",
    // number "12" with its leading zero dropped, and status "SA".
    EXPECT_FALSE(SplitEmconCell("0 A S12"));
    EXPECT_FALSE(SplitEmconCell("0  12S"));
    EXPECT_FALSE(SplitEmconCell("x A 12S"));
    const auto cell = SplitEmconCell("1 AB 012SA");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->plan + "|" + cell->letters + "|" + cell->number + "|" + cell->status, "1|AB|12|SA");
}

// Writers, on hand-made matrices holding markup in message texts.
TEST(ReadModePlanWriters, CommunicationsPlanJsonAndHtmlEscapeMessageText)
{
    TealProxy::ReadMode::ComPlan plan;
    plan.header = {"Line Name", "No", "Circuit Title", "A", "B", "C", "D", "E"};
    // priorityNote appends "<sup>1)</sup>" to the "No" header. The markup in the title and the
    // note is escaped, and the line feed in a cell becomes "<br>".
    plan.rows = {{"", "1", "<b>x</b>", " 243.000\n (A3E-Y)", " ", " ", " ", " ", "2)"}};
    plan.notes = {{"1)", "A & B"}, {"2)", "<script>"}};
    plan.footnotes = true;
    plan.priorityNote = true;

    EXPECT_EQ(
        PlanJsonText([&](JsonTextWriter& out) { WriteComPlanJson(out, plan); }),
        R"j({"hdr":["Line Name","No<sup>1)</sup>","Circuit Title","A","B","C","D","E"],)j"
        R"j("rows":[["","1","&lt;b&gt;x&lt;/b&gt;"," 243.000<br> (A3E-Y)"," "," "," "," ","2)"]],"fnt":true,)j"
        R"j("not":[{"ref":"1)","txt":"A &amp; B"},{"ref":"2)","txt":"&lt;script&gt;"}]})j");

    std::string html;
    TextMarks marks;
    WriteComPlanHtml(html, plan, marks);
    // Without an anti-jam header, the HTML drops the "Line Name" column and each row's empty first
    // cell. The first row gets class "zul-RM-odd", and the hyphen in "A3E-Y" gets a "<wbr>" and a
    // span.
    EXPECT_THAT(html, Not(HasSubstr("Line Name")));
    EXPECT_THAT(html, HasSubstr("<th class = 'zul-RM-complan-header'>No<sup>1)</sup></th>"));
    EXPECT_THAT(
        html,
        HasSubstr("<tr class='zul-RM-complan-row zul-RM-odd'><td class='zul-pdf-complan-header-column'>1</td>"
                  "<td class='zul-pdf-complan-header-column'>&lt;b&gt;x&lt;/b&gt;</td>"
                  "<td> 243.000<br> (A3E<wbr><span class='zul-pdf-hyphen'>-Y</span>)</td>"));
    EXPECT_THAT(html, HasSubstr("<td class='zul-RM-commplan-amplification'>2)</td></tr>"));
    EXPECT_THAT(html, HasSubstr("<div class='zul-RM-footnote-amplification'>2) &lt;script&gt;</div>"));
    EXPECT_THAT(html, Not(HasSubstr("<script>")));

    // Once an anti-jam header is set, the "Line Name" column and the row's empty line-name cell
    // are written.
    plan.antiJamHeader = {" ", " ", " ", "K7", " ", " ", " ", " "};
    html.clear();
    WriteComPlanHtml(html, plan, marks);
    EXPECT_THAT(html, HasSubstr("<th class = 'zul-RM-complan-header'>Line Name</th>"));
    EXPECT_THAT(html, HasSubstr("<td class='zul-pdf-complan-header-column'></td><td "
                                "class='zul-pdf-complan-header-column'>1</td>"));
}

TEST(ReadModePlanWriters, EmissionControlJsonAndHtml)
{
    TealProxy::ReadMode::EmconTable table;
    table.planName = "PLAN <Q>";
    table.planNumber = "2";
    table.header = {"", "12 Radar", "35 A caption much longer than thirty characters"};
    table.rows = {{"A <unit>", "S", "-", "-", "AMPN 1)"}, {"C", "-", "A", "-"}};
    table.notes = {{"AMPN 1)", "first"}, {"NARR", "second\nline"}};

    EXPECT_EQ(
        PlanJsonText([&](JsonTextWriter& out) { WriteEmconTableJson(out, table); }),
        R"j({"secName":"PLAN &lt;Q&gt;","num":"2","hdr":["","12 Radar","35 A caption much longer than thirty characters"],)j"
        R"j("rows":[["A &lt;unit&gt;","S","-","-","AMPN 1)"],["C","-","A","-"]],)j"
        R"j("not":[{"ref":"AMPN 1)","txt":"first"},{"ref":"NARR","txt":"second<br>line"}]})j");

    std::string html;
    TextMarks marks;
    // The title joins the section number "3" and the plan number "2" as "3.2". The over-long
    // caption is cut to its first 27 characters plus "...". The HTML drops the "AMPN" prefix from
    // a note's reference, leaves out the "NARR" reference, and gives the second row class
    // "zul-RM-even".
    WriteEmconTableHtml(html, table, "3", 13, marks);
    EXPECT_THAT(html, HasSubstr("zul-RM-title-lv2-emcon-margin'>3.2 PLAN &lt;Q&gt;</div>"));
    EXPECT_THAT(html, HasSubstr(">35 A caption much longer th...</th>"));
    EXPECT_THAT(html, HasSubstr("emcon zul-pdf-duty-header-without-explanation'>A &lt;unit&gt;</td>"
                                "<td class='zul-pdf-table-cell zul-RM-duty-cell'>S</td>"
                                "<td class='zul-pdf-table-cell zul-RM-duty-cell'>-</td>"
                                "<td class='zul-RM-ampn-index-column-th'>AMPN 1)</td></tr>"));
    EXPECT_THAT(html, HasSubstr("<tr class='zul-RM-even'><td"));
    EXPECT_THAT(html, HasSubstr("<div class='zul-RM-footnote-amplification'> 1) first</div>"));
    EXPECT_THAT(html, HasSubstr("<div class='zul-RM-footnote-amplification'> second<br>line</div>"));
    EXPECT_THAT(html, Not(HasSubstr("Table continued:")));

    // 20 columns over a limit of 13: two chunks of 10, the second without the title; 85 rows: three
    // tables per chunk.
    table.header.resize(20, "9");
    table.rows.assign(85, std::vector<std::string>(20, "-"));
    table.notes.clear();
    html.clear();
    WriteEmconTableHtml(html, table, "3", 13, marks);
    auto count = [&](const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = html.find(part); at != std::string::npos; at = html.find(part, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("Table continued:"), 1U);
    EXPECT_EQ(count("<table"), 6U);
    EXPECT_EQ(count(">3.2 PLAN &lt;Q&gt;</div>"), 3U);
    // Just as 20 columns over a limit of 13 give two chunks of 10, 27 columns give three equal
    // chunks of 9, each a half-open range.
    EXPECT_THAT(ColumnChunks(27, 13),
                ElementsAreArray({std::pair<std::size_t, std::size_t>{0, 9}, {9, 18}, {18, 27}}));
}

} // namespace
