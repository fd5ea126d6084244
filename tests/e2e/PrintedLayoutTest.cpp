// Where things stand on the printed sheet, read back from the PDF: markings, band texts and page
// numbers inside the area every printer prints; a message's closing remarks in a section of their
// own; emission-control rows of every index-letter length; a section's title on the sheet of its
// content.
#include "tests/e2e/PrintedSheets.h"

namespace {

using namespace E2e;
using Json = nlohmann::ordered_json;

// Printers commonly lose 4 to 6.35 mm at each edge.
constexpr double kPrintableInset = 18; // points (6.35 mm)

// Fixture that adds one lookup helper to PrintedSheets for finding which sheet a word is printed
// on.
class PrintedLayout : public PrintedSheets
{
protected:
    // Returns the 1-based number of the first sheet whose Has(word) holds, or 0 if no sheet has
    // it; 0 can therefore be compared as "not printed". For example, a word first found on the
    // third sheet gives 3.
    static std::size_t SheetOf(const std::vector<Sheet>& sheets, const std::string& word)
    {
        for (std::size_t k = 0; k < sheets.size(); ++k) {
            if (sheets[k].Has(word)) {
                return k + 1;
            }
        }
        return 0;
    }
};

TEST_F(PrintedLayout, MarkingsBandTextsAndPageNumbersStayInsideThePrintableArea)
{
    std::string opgen = SampleText("opgen-valid.txt");
    std::string units;
    // Fifty extra units, each with a position, make the unit table long enough to spill onto a
    // second sheet, which the ASSERT_GE below requires.
    for (int n = 1; n <= 50; ++n) {
        units += "UNIT/FFG NUMBER " + std::to_string(n) + "/FFG//\nPOSIT/5412N00315W/171200ZMAR2026//\n";
    }
    // Inserted before the first "UNIT/" set, so the sample's own units follow the added ones.
    opgen.insert(opgen.find("UNIT/"), units);
    // A long originator fills the band's right cell; a long nickname its left one.
    opgen.replace(opgen.find("CTF 471/0042"), 7, "COMMANDER TASK FORCE 471");
    // 19 is the length of "NORTHERN LANTERN 26", so the whole nickname is replaced.
    opgen.replace(opgen.find("NORTHERN LANTERN 26"), 19, "NORTHERN LANTERN TWENTY SIX");
    const std::vector<Sheet> sheets = Print(opgen, "opgen");
    ASSERT_GE(sheets.size(), 2U);
    for (std::size_t k = 0; k < sheets.size(); ++k) {
        const Sheet& sheet = sheets[k];
        // The page number reads "sheet/total"; for example, the second of three sheets must show
        // "2/3".
        const std::string number = std::to_string(k + 1) + "/" + std::to_string(sheets.size());
        EXPECT_TRUE(sheet.Has(number)) << "sheet " << k + 1 << " lacks its number";
        std::size_t markings = 0;
        for (const Word& w : sheet.words) {
            markings += w.text == "UNCLASSIFIED" ? 1 : 0;
            // Every word on the sheet is checked, not only the band: each edge of its box must lie
            // at least kPrintableInset points inside the sheet.
            EXPECT_TRUE(w.xMin >= kPrintableInset && w.yMin >= kPrintableInset &&
                        w.xMax <= sheet.width - kPrintableInset && w.yMax <= sheet.height - kPrintableInset)
                << "\"" << w.text << "\" on sheet " << k + 1 << " lies in the margin: " << w.xMin << ","
                << w.yMin << " to " << w.xMax << "," << w.yMax;
        }
        // Each sheet must show the classification word at least twice.
        EXPECT_GE(markings, 2U) << "sheet " << k + 1;
    }
    const Sheet& first = sheets.front();
    // These are pieces of the lengthened nickname and originator, so both band cells and the band
    // text are checked; only the first sheet is checked.
    for (const char* band : {"NORTHERN", "SIX", "COMMANDER", "471", "OPERATIONAL"}) {
        EXPECT_TRUE(first.Has(band)) << band;
    }
}

TEST_F(PrintedLayout, AMessagesClosingRemarksAreARemarksSection)
{
    const std::string opgen = "EXER/NORTHERN LANTERN 26/NL26//\n"
                              "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471/0042/MAR/NATO/UNCLASSIFIED//\n"
                              "UNIT/SHIP A/FFG//\nPOSIT/5412N00315W/171200ZMAR2026//\n"
                              "UNIT/SHIP B/AOR//\nRMKS/END OF CONVOY LIST.//\n";
    Load(opgen);
    // Checks the read-mode model first; the printed sheets are checked below.
    const Json sections = CallJson("getReadModeMessage")["sections"];
    const std::string text = sections.dump();
    const Json* remarks = nullptr;
    for (const Json& section : sections) {
        // If several section heads contain "Remarks", the last one wins, because remarks is
        // overwritten on each match.
        if (section.value("head", "").find("Remarks") != std::string::npos) {
            remarks = &section;
        }
        // No table column without a heading (the message has no notes).
        for (const Json& content : section["contents"]) {
            // A content without "hdr" falls back to an empty array, so only tables that have
            // captions are checked.
            for (const Json& caption : content.value("hdr", Json::array())) {
                EXPECT_NE(caption, "") << text;
            }
        }
    }
    ASSERT_NE(remarks, nullptr) << text;
    EXPECT_NE(remarks->dump().find("END OF CONVOY LIST."), std::string::npos) << text;

    const std::vector<Sheet> sheets = PrintCurrent("opgen", Values(opgen));
    ASSERT_FALSE(sheets.empty());
    // Only the last sheet is searched, because the remarks close the message.
    const Word* heading = sheets.back().Find("Remarks");
    const Word* end = sheets.back().Find("CONVOY");
    ASSERT_TRUE(heading && end);
    // y grows down the sheet, so the heading's lower edge must lie above the top of the remark
    // text.
    EXPECT_LT(heading->yMax, end->yMin);
}

TEST_F(PrintedLayout, IndexLettersOfEveryAllowedLengthFillTheirEmissionControlRows)
{
    std::string ew = SampleText("optask-ew-valid.txt");
    const std::string plan = "EMCONPL/PLAN QUIET/A/12S/35A/130X//";
    // The original plan is kept, and plans with three- and five-letter index letters are added
    // after it.
    ew.replace(ew.find(plan), plan.size(),
               plan + "\nEMCONPL/PLAN QUIET/ABC/12S/35A//\nEMCONPL/PLAN QUIET/ABCDE/40A/130X//");
    Load(ew);
    const Json sections = CallJson("getReadModeMessage")["sections"];
    // The plan's rows as read mode shows them: caption, then one status per equipment column.
    std::map<std::string, std::vector<std::string>> rows;
    // The rows.empty() check means only the first "emc" node met in the depth-first walk fills
    // rows. The walk still descends into every child.
    std::function<void(const Json&)> find = [&](const Json& node) {
        if (node.is_object() && node.value("typ", "") == "emc" && rows.empty()) {
            for (const Json& row : node["rows"]) {
                std::vector<std::string> cells;
                for (const Json& cell : row) {
                    // Cells that are not strings are kept as their JSON text, so numbers still
                    // compare as strings.
                    cells.push_back(cell.is_string() ? cell.get<std::string>() : cell.dump());
                }
                // Rows are keyed by their caption cell; a later row with the same caption replaces
                // the earlier one.
                rows[cells.front()] = cells;
            }
        }
        if (node.is_structured()) {
            for (const Json& child : node) {
                find(child);
            }
        }
    };
    find(sections);
    ASSERT_TRUE(rows.count("ABC") && rows.count("ABCDE")) << sections.dump();
    // Joins every cell after the caption, dropping "-" cells; for example, a row "ABC", "S", "-",
    // "A" gives "SA".
    const auto statuses = [](const std::vector<std::string>& row) {
        std::string out;
        for (std::size_t i = 1; i < row.size(); ++i) {
            out += row[i] == "-" ? "" : row[i];
        }
        return out;
    };
    EXPECT_EQ(statuses(rows["ABC"]), "SA") << sections.dump();
    EXPECT_EQ(statuses(rows["ABCDE"]), "XA") << sections.dump(); // 130 stands before 40

    const std::vector<Sheet> sheets = PrintCurrent("optask ew", Values(ew));
    ASSERT_FALSE(sheets.empty());
    // On the printed row of ABC its two statuses stand after the caption.
    for (const Sheet& sheet : sheets) {
        const Word* caption = sheet.Find("ABCDE");
        if (!caption) {
            continue;
        }
        std::string line;
        for (const Word& w : sheet.words) {
            // A word counts as part of the caption's printed row when its top lies within 2 points
            // of the caption's top and it starts to the right of the caption.
            if (std::abs(w.yMin - caption->yMin) < 2 && w.xMin > caption->xMax) {
                line += w.text;
            }
        }
        // Only "-", "A" and "X" may follow the caption, and both statuses must be present.
        EXPECT_EQ(line.find_first_not_of("-AX"), std::string::npos) << line;
        EXPECT_NE(line.find('A'), std::string::npos) << line;
        EXPECT_NE(line.find('X'), std::string::npos) << line;
        // Only the first sheet that holds the caption is checked; the failure below is reached
        // only if no sheet has it.
        return;
    }
    ADD_FAILURE() << "no sheet holds the row ABCDE";
}

TEST_F(PrintedLayout, ASectionTitleStandsOnTheSheetOfItsContent)
{
    // Many sections of different heights, so that sheets end at every point of one.
    std::string genadmin = SampleText("genadmin-d-valid.txt");
    for (int n = 10; n < 70; ++n) {
        std::string words;
        // The word count varies as n*37%90. For example, n=10 gives 10 words and n=11 gives 47, so
        // the body heights spread over 0 to 89 words.
        for (int w = 0; w < n * 37 % 90; ++w) {
            words += " WWWWWWWWW";
        }
        // Adds sixty sections, HEAD10 to HEAD69, whose bodies start with BODY10 to BODY69.
        genadmin += "GENTEXT/HEAD" + std::to_string(n) + "/BODY" + std::to_string(n) + words + "//\n";
    }
    const std::vector<Sheet> sheets = Print(genadmin, "genadmin");
    ASSERT_GE(sheets.size(), 2U);
    // Each section's title begins with its number ("12.").
    std::size_t checked = 0;
    const Json sections = CallJson("getReadModeMessage")["sections"];
    for (const Json& section : sections) {
        const std::string contents = section.dump();
        const std::size_t body = contents.find("BODY");
        if (body == std::string::npos) {
            continue;
        }
        // n always has two digits, so six characters give the whole marker, for example "BODY42".
        const std::string word = contents.substr(body, 6);
        // The title is looked up as the section's number followed by a full stop, for example
        // "12.".
        const std::size_t title = SheetOf(sheets, section.value("num", "") + ".");
        EXPECT_NE(title, 0U) << contents;
        EXPECT_EQ(title, SheetOf(sheets, word)) << "the title of " << word << " stands apart from it";
        ++checked;
    }
    // n runs from 10 to 69, giving 60 sections. The sample's own sections have no "BODY" marker
    // and are skipped above.
    EXPECT_EQ(checked, 60U);
}

TEST_F(PrintedLayout, AFreeTextLongerThanTheRestOfASheetStartsOnItAndBreaksBetweenLines)
{
    // A short section, then a free text that fits on one sheet but not below it; and one that ends
    // where its box's lower edge no longer fits on its second sheet.
    constexpr double kPointsPerMillimetre = 72 / 25.4;
    for (const int lines : {66, 68, 137}) {
        std::string text;
        for (int line = 1; line <= lines; ++line) {
            text += "LINE " + std::to_string(line) +
                    " OF THE TEXT: THE UNIT REPORTS FUEL STATE AND POSITION." + (line < lines ? "\n" : "");
        }
        const std::string genadmin =
            "MSGID/GENADMIN/APP-11(D)/1/CTF 471/0012/MAR//\nSUBJ/FUEL STATE REPORTING//\n"
            "GENTEXT/ADMIN DETAILS/" +
            text + "//\n";
        const std::vector<Sheet> sheets = Print(genadmin, std::to_string(lines) + " lines");
        ASSERT_FALSE(sheets.empty());
        const std::string name = std::to_string(lines) + " lines, sheet ";
        // The subject must print on the first sheet, ahead of the long free text.
        EXPECT_EQ(SheetOf(sheets, "Subject:"), 1U);
        const Word* first = sheets.front().Find("LINE");
        EXPECT_NE(first, nullptr) << name << "1 holds none of the text";
        for (std::size_t k = 0; k < sheets.size(); ++k) {
            // The body lies between the stamp's 20 mm at the top and 30 mm at the bottom.
            const double top = 20 * kPointsPerMillimetre;
            const double bottom = sheets[k].height - 30 * kPointsPerMillimetre;
            double lowest = 0;
            for (const Word& w : sheets[k].words) {
                // A word counts as body text when its vertical middle lies between top and bottom,
                // so the marking and stamp lines outside that band are ignored.
                const double middle = (w.yMin + w.yMax) / 2;
                if (middle > top && middle < bottom) {
                    lowest = std::max(lowest, w.yMax);
                }
            }
            EXPECT_GT(lowest, 0) << name << k + 1 << " holds only its marking";
            if (k + 1 < sheets.size()) {
                // This is the share of the body band left blank below the lowest word. For
                // example, 0.6 means at most 60% may stay empty; the last sheet is exempt.
                EXPECT_LE((bottom - lowest) / (bottom - top), 0.6) << name << k + 1 << " is mostly blank";
            }
        }
    }
}

TEST_F(PrintedLayout, ASetTallerThanASheetRepeatsItsHeadingAndDesignatorOnEverySheet)
{
    std::string opgen = SampleText("opgen-valid.txt");
    std::string units;
    for (int n = 1; n <= 80; ++n) {
        // Eighty unit names are appended to the task group's set as extra fields:
        // "/SHIP1/SHIP2/…/SHIP80".
        units += "/SHIP" + std::to_string(n);
    }
    const std::string group = "TASKORG/TG 471.2/SUPPORT GROUP/CTG 471.2/AOR BRAMBLE";
    opgen.replace(opgen.find(group), group.size(), group + units);
    const std::vector<Sheet> sheets = Print(opgen, "opgen");
    std::size_t sheetsWithUnits = 0;
    for (std::size_t k = 0; k < sheets.size(); ++k) {
        const Sheet& sheet = sheets[k];
        const Word* firstUnit = nullptr;
        for (const Word& w : sheet.words) {
            // rfind(…, 0) == 0 is a prefix test. The loop keeps the topmost word starting with
            // "SHIP" on the sheet.
            if (w.text.rfind("SHIP", 0) == 0 && (!firstUnit || w.yMin < firstUnit->yMin)) {
                firstUnit = &w;
            }
        }
        if (!firstUnit) {
            continue;
        }
        ++sheetsWithUnits;
        const Word* designator = sheet.Find("471.2");
        // The ASSERT stops the whole test at the first sheet that fails, so later sheets are not
        // checked.
        ASSERT_NE(designator, nullptr) << "sheet " << k + 1 << " has units without their task group";
        const Word* caption = sheet.Find("Designator");
        ASSERT_NE(caption, nullptr) << "sheet " << k + 1 << " has units without the heading row";
        EXPECT_LT(caption->yMax, firstUnit->yMin) << "sheet " << k + 1;
    }
    // The set must actually span at least two sheets, or the repetition would not be tested.
    EXPECT_GE(sheetsWithUnits, 2U);
}

} // namespace
