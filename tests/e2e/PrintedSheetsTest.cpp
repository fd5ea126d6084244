// The printed sheets of the project's samples, through the real program and the installed
// HTML-to-PDF program, read back with pdftotext per sheet: every value of the message is in the
// text, no word lies outside its sheet, rotated column headings stand inside their heading row, a
// long table repeats its heading row on every sheet it spans, and the header line and matrix captions
// are complete without the browser's language files. A message that cannot be parsed prints nothing.
#include "tests/e2e/PrintedSheets.h"

namespace {

using namespace E2e;
using Json = nlohmann::ordered_json;

TEST_F(PrintedSheets, EveryValueIsPrintedInsideItsSheetAndCell)
{
    // The unit report of many units spans sheets; the situation holds Chinese and Japanese text.
    std::string opgen = SampleText("opgen-long-names.txt");
    std::string units;
    for (int n = 1; n <= 60; ++n) {
        units += "UNIT/FFG NUMBER " + std::to_string(n) + "/FFG//\nPOSIT/5412N00315W/171200ZMAR2026//\n";
    }
    opgen.insert(opgen.find("UNIT/"), units);
    const std::string situation = "TASK FORCE FORMS NORTH OF POINT KESTREL.";
    opgen.replace(opgen.find(situation), situation.size(),
                  "東京湾 港 TASK FORCE FORMS NORTH OF POINT KESTREL.");
    const std::vector<Sheet> opgenSheets = Print(opgen, "opgen-long-names.txt");
    ASSERT_GE(opgenSheets.size(), 3U);
    ExpectHeadingsInTheirRow(opgenSheets, "Assignment", "AAW",
                             {"THEODORE", "HALCYON", "NORTHERN", "BRAMBLE"});
    std::size_t titleSheet = 0;
    std::size_t firstRowSheet = 0;
    for (std::size_t k = 0; k < opgenSheets.size(); ++k) {
        const Sheet& sheet = opgenSheets[k];
        if (sheet.Has("Report") && titleSheet == 0) {
            titleSheet = k + 1;
        }
        if (sheet.Has("NUMBER")) {
            firstRowSheet = firstRowSheet == 0 ? k + 1 : firstRowSheet;
            EXPECT_TRUE(sheet.Has("Designator"))
                << "sheet " << k + 1 << " has unit rows without their heading";
        }
    }
    EXPECT_EQ(titleSheet, firstRowSheet) << "the unit report's title stands apart from its table";

    const std::vector<Sheet> ew = Print(SampleText("optask-ew-long-names.txt"), "optask-ew-long-names.txt");
    ExpectHeadingsInTheirRow(ew, "QUIET", "carriers", {"RADIO", "(ALL", "BANDS)", "NAVIGATION", "APP..."});

    Print(SampleText("optask-ew-no-plan.txt"), "optask-ew-no-plan.txt");

    const std::vector<Sheet> groups = Print(SampleText("optask-ew-groups.txt"), "optask-ew-groups.txt");
    EXPECT_TRUE(std::any_of(groups.begin(), groups.end(), [](const Sheet& s) { return s.Has("Excepted"); }));

    // Exercise and operation both, with the captions of the line built in.
    const std::vector<Sheet> sitrep =
        Print(SampleText("sitrep-exercise-operation.txt"), "sitrep-exercise-operation.txt");
    ASSERT_FALSE(sitrep.empty());
    std::string first;
    for (const Word& w : sitrep.front().words) {
        first += w.text + " ";
    }
    EXPECT_NE(
        first.find(
            "Exercise: HARBOUR DRILL, HD26; Operation: SILENT HARBOUR, CTF 471 OPLAN 7, from CTG 471.1"),
        std::string::npos)
        << first;
}

TEST_F(PrintedSheets, AMessageThatCannotBeParsedPrintsNothing)
{
    Load(SampleText("opgen-descriptors.txt"));
    CallJson("revertChangesMadeDuringParsing", Json::object());
    const Answer answer = Call("generatePdf", Json::object());
    ASSERT_EQ(answer.status, 472) << answer.body;
    const Json error = Json::parse(answer.body);
    EXPECT_EQ(error["errorCode"], 50026);
    EXPECT_NE(error["cause"].get<std::string>().find("cannot be parsed"), std::string::npos) << answer.body;
}

} // namespace
