// What a print must keep, read back from the sheets: a VMF message's marking and originator from
// its 47001 header; a message that cannot be read prints nothing (50026) and leaves no earlier PDF
// to be served; right-to-left text wraps inside its box; Chinese text keeps its own characters in
// the text layer; a task organisation's diagrams are never cut by a sheet's foot; long tables fill
// their sheets, repeat their heading rows and keep rows and captions with them; headings wrap only
// when they must.
#include "tests/e2e/PrintedSheets.h"

namespace {

using namespace E2e;
using Json = nlohmann::ordered_json;

// The texts of read mode's values ("val" of cells, "txt" of fields), without their markup.
void CollectReadModeValues(const Json& node, std::vector<std::string>& values)
{
    if (node.is_object()) {
        for (const auto& [key, child] : node.items()) {
            if ((key == "val" || key == "txt") && child.is_string()) {
                std::string text = std::regex_replace(child.get<std::string>(), std::regex("<br>"), " ");
                text = Unescaped(std::regex_replace(text, std::regex("<[^>]*>"), ""));
                if (!text.empty()) {
                    values.push_back(text);
                }
            } else {
                CollectReadModeValues(child, values);
            }
        }
    } else if (node.is_array()) {
        for (const Json& child : node) {
            CollectReadModeValues(child, values);
        }
    }
}

class PrintKeepsValues : public PrintedSheets
{
protected:
    // Opens the file's bytes as the browser's upload does.
    void OpenUpload(const std::string& name, const std::string& bytes)
    {
        ASSERT_EQ(UploadFile("upload", name, bytes).status, 200);
        const Json opened = CallJson("loadMessageFromFile", {{"bestMatch", true}, {"importFile", false}});
        ASSERT_FALSE(opened.value("unableToParseMessage", false)) << opened.dump();
    }
    std::vector<std::string> ReadModeValues()
    {
        std::vector<std::string> values;
        CollectReadModeValues(CallJson("getReadModeMessage")["sections"], values);
        return values;
    }
    // The print of a document whose text cannot be read: refused with 50026.
    void ExpectRefused(const std::string& what)
    {
        const Answer answer = Call("generatePdf", Json::object());
        ASSERT_EQ(answer.status, 472) << what << ": " << answer.body;
        EXPECT_EQ(Json::parse(answer.body)["errorCode"], 50026) << what;
    }
    // The status the front end serves the URI of an earlier print with.
    int Served(const std::string& uri) { return Get(port_, "/" + uri + "?" + session_).status; }
    std::string PrintUri()
    {
        const Json answer = CallJson("generatePdf");
        return answer.is_object() ? answer.value("uri", "") : "";
    }
};

TEST_F(PrintKeepsValues, AVmfMessagePrintsTheMarkingAndOriginatorOfItsHeader)
{
    OpenUpload("posrep.vmf", SampleText("k05.1-addressed.vmf"));
    const Json header = CallJson("getReadModeMessage")["header"];
    EXPECT_EQ(header["clas"], "CONFIDENTIAL") << header.dump();
    EXPECT_NE(header["right"].get<std::string>().find("ALPHA 6"), std::string::npos) << header.dump();

    const std::vector<Sheet> sheets = PrintCurrent("k05.1-addressed.vmf", ReadModeValues());
    ASSERT_FALSE(sheets.empty());
    for (std::size_t k = 0; k < sheets.size(); ++k) {
        const Sheet& sheet = sheets[k];
        bool top = false;
        bool bottom = false;
        for (const Word& w : sheet.words) {
            top = top || (w.text == "CONFIDENTIAL" && w.yMax < sheet.height / 4);
            bottom = bottom || (w.text == "CONFIDENTIAL" && w.yMin > sheet.height * 3 / 4);
        }
        EXPECT_TRUE(top && bottom) << "sheet " << k + 1 << " lacks its marking at the top or bottom";
    }
    std::string first;
    for (const Word& w : sheets.front().words) {
        first += w.text + " ";
    }
    EXPECT_NE(first.find("From ALPHA 6"), std::string::npos) << first;
}

TEST_F(PrintKeepsValues, AMessageThatCannotBeReadPrintsNothingAndLeavesNoEarlierPdf)
{
    // A VMF message whose text was replaced by empty text or by junk, as editing its source does.
    for (const std::string replacement : {"", "NOT A MESSAGE"}) {
        SCOPED_TRACE("VMF text \"" + replacement + "\"");
        OpenUpload("posrep.vmf", SampleText("k05.1-addressed.vmf"));
        const std::string uri = PrintUri();
        ASSERT_FALSE(uri.empty());
        ASSERT_EQ(Served(uri), 200);
        CallJson("setMTFMessage", {{"message", replacement}});
        ExpectRefused("VMF");
        EXPECT_NE(Served(uri), 200) << "the print of the text before is still served";
        EXPECT_EQ(CallJson("getReadModeMessage").value("unableToParseMessage", false), true);
    }

    // An APP-11 message the same way.
    Load(SampleText("opgen-valid.txt"));
    const std::string uri = PrintUri();
    ASSERT_FALSE(uri.empty());
    ASSERT_EQ(Served(uri), 200);
    CallJson("setMTFMessage", {{"message", "NOT A MESSAGE"}});
    ExpectRefused("APP-11");
    EXPECT_NE(Served(uri), 200) << "the print of the text before is still served";
}

TEST_F(PrintKeepsValues, EveryScriptWrapsInsideItsBoxAndKeepsItsCharacters)
{
    // Arabic in a free text and in a table cell, Latin words after it; Chinese characters that
    // fonts also map from their radicals' code points.
    const std::string arabic = "هذا نص عربي طويل جدا يجب أن يلتف داخل الصندوق وهذا نص عربي طويل آخر يجب أن "
                               "يلتف داخل الصندوق أيضا";
    std::string opgen = SampleText("opgen-valid.txt");
    const std::string situation = "SURFACE GROUP ASSEMBLES WEST OF POINT KESTREL FROM 171200Z.";
    opgen.replace(opgen.find(situation), situation.size(), arabic + " " + arabic + " LATIN AFTER 文 大 中文");
    const std::string unit = "FFG HALCYON";
    opgen.replace(opgen.find("UNIT/" + unit), unit.size() + 5, "UNIT/" + arabic + " CELLEND");
    Load(opgen);
    std::vector<std::string> values;
    for (const std::string& value : Values(opgen)) {
        if (value.find(arabic) == std::string::npos) {
            values.push_back(value); // the text layer holds Arabic in its shaped forms
        }
    }
    const std::vector<Sheet> sheets = PrintCurrent("opgen with Arabic and Chinese", values);
    ASSERT_FALSE(sheets.empty());
    // The page was not shrunk to hold a long line: its title stands in the middle of the sheet.
    const Word* title = sheets.front().Find("OPERATIONAL");
    const Word* titleEnd = sheets.front().Find("MATTERS");
    ASSERT_TRUE(title && titleEnd);
    EXPECT_NEAR((title->xMin + titleEnd->xMax) / 2, sheets.front().width / 2, sheets.front().width / 20);
    // The Latin words after the Arabic are printed as words of their own (a word drawn over another is
    // read back as letters of both).
    const auto has = [&](const std::string& text) {
        return std::any_of(sheets.begin(), sheets.end(), [&](const Sheet& s) { return s.Has(text); });
    };
    // (A word after a blank in right-to-left text carries the zero-width space that lets the line
    // break there.)
    const auto hasWord = [&](const std::string& text) {
        return std::any_of(sheets.begin(), sheets.end(), [&](const Sheet& s) {
            return std::any_of(s.words.begin(), s.words.end(),
                               [&](const Word& w) { return w.text == text || w.text == "\u200B" + text; });
        });
    };
    const bool after = hasWord("AFTER");
    const bool cellEnd = hasWord("CELLEND");
    for (const Sheet& sheet : sheets) {
        // The Arabic and the words after it stay inside the body, short of its right margin.
        for (const Word& w : sheet.words) {
            if (w.text.find("AFTER") != std::string::npos || w.text.find("CELLEND") != std::string::npos ||
                static_cast<unsigned char>(w.text[0]) >= 0x80) {
                EXPECT_LE(w.xMax, sheet.width * 0.95) << "\"" << w.text << "\" runs past the body";
            }
        }
    }
    EXPECT_TRUE(after && cellEnd) << "the Latin words after the Arabic are missing";
    for (const char* chinese : {"文", "大"}) {
        EXPECT_TRUE(has(chinese)) << chinese << " is not in the text layer as itself";
    }
}

// The words of the sheet in reading order, joined by blanks.
std::string Text(const Sheet& sheet)
{
    std::string text;
    for (const Word& w : sheet.words) {
        text += w.text + " ";
    }
    return text;
}

TEST_F(PrintKeepsValues, LongTablesAndDiagramsKeepEveryRowWithItsHeadingOnFilledSheets)
{
    std::string opgen = SampleText("opgen-valid.txt");
    // A nickname of a length that brings "APP-11(C)" to the end of the header's first line.
    const std::string nickname = "NORTHERN LANTERN 26";
    opgen.replace(opgen.find(nickname), nickname.size(), "NORTHERN LANTERN " + std::string(33, 'X'));
    // A long situation, so that what follows starts low on a sheet.
    const std::string situation = "SURFACE GROUP ASSEMBLES WEST OF POINT KESTREL FROM 171200Z.";
    std::string longSituation;
    for (int n = 0; n < 40; ++n) {
        longSituation += "SURFACE GROUP ASSEMBLES WEST OF POINT KESTREL AND HOLDS THERE UNTIL RELIEVED. ";
    }
    opgen.replace(opgen.find(situation), situation.size(), longSituation);
    // A unit report of 150 units.
    std::string units;
    for (int n = 1; n <= 150; ++n) {
        units += "UNIT/FFG NUMBER " + std::to_string(n) + "/FFG//\nPOSIT/5412N00315W/171200ZMAR2026//\n";
    }
    opgen.insert(opgen.find("UNIT/"), units);
    // Three task organisations of twenty units each, in place of the sample's.
    std::string taskOrg;
    for (int root = 1; root <= 3; ++root) {
        taskOrg += "TASKORG/TF 47" + std::to_string(root) + "/FORCE " + std::to_string(root) + "/CTF 47" +
                   std::to_string(root);
        for (int unit = 1; unit <= 20; ++unit) {
            taskOrg += "/R" + std::to_string(root) + " UNIT " + std::to_string(unit);
        }
        taskOrg += "//\n";
    }
    const std::size_t from = opgen.find("TASKORG/");
    opgen.replace(from, opgen.find("AMPN/BRAMBLE") - from, taskOrg);
    // Duties of forty units: the matrix goes in column chunks, each after "Table continued:".
    std::string duties;
    for (int n = 1; n <= 40; ++n) {
        duties += "DUTY/ESCORT " + std::to_string(n) + "/AAW//\n";
    }
    duties += "DUTY/HNLMS TROMP/ASW//\n";
    opgen.insert(opgen.find("DUTY/"), duties);

    const std::vector<Sheet> sheets = Print(opgen, "long opgen");
    ASSERT_GE(sheets.size(), 4U);

    // Each diagram lies whole on one sheet: its root and its last unit together.
    for (int root = 1; root <= 3; ++root) {
        const std::string name = "R" + std::to_string(root);
        bool together = false;
        for (const Sheet& sheet : sheets) {
            const std::string text = Text(sheet);
            together = together || (text.find("FORCE " + std::to_string(root)) != std::string::npos &&
                                    text.find(name + " UNIT 20 ") != std::string::npos &&
                                    text.find(name + " UNIT 1 ") != std::string::npos);
        }
        EXPECT_TRUE(together) << "the diagram of TF 47" << root << " is cut across sheets";
    }

    // The unit report: its heading row on every sheet it spans, its pieces filling the sheets
    // between the first and the last down to their last quarter.
    std::vector<double> lowestRow;
    for (std::size_t k = 0; k < sheets.size(); ++k) {
        double lowest = 0;
        for (const Word& w : sheets[k].words) {
            if (w.text == "NUMBER") { // once per unit row
                lowest = std::max(lowest, w.yMax / sheets[k].height);
            }
        }
        if (lowest > 0) {
            EXPECT_TRUE(sheets[k].Has("Designator"))
                << "sheet " << k + 1 << " has unit rows without their heading";
            lowestRow.push_back(lowest);
        }
    }
    ASSERT_GE(lowestRow.size(), 3U);
    for (std::size_t k = 1; k + 1 < lowestRow.size(); ++k) {
        EXPECT_GE(lowestRow[k], 0.75) << "a sheet in the middle of the unit report is not filled";
    }

    // "Table continued:" stands on the sheet of its table, above the table's first row.
    std::size_t captions = 0;
    for (std::size_t k = 0; k < sheets.size(); ++k) {
        for (const Word& caption : sheets[k].words) {
            if (caption.text != "continued:") {
                continue;
            }
            ++captions;
            const bool below =
                std::any_of(sheets[k].words.begin(), sheets[k].words.end(),
                            [&](const Word& w) { return w.text == "AAW" && w.yMin > caption.yMax; });
            EXPECT_TRUE(below) << "\"Table continued:\" stands apart from its table on sheet " << k + 1;
        }
    }
    EXPECT_GE(captions, 2U);

    // A rotated heading with room for its words is one line: both words in one column of text.
    std::size_t headings = 0;
    for (const Sheet& sheet : sheets) {
        const Word* first = sheet.Find("HNLMS");
        const Word* second = sheet.Find("TROMP");
        if (first && second) {
            ++headings;
            EXPECT_NEAR(first->xMin, second->xMin, 2) << "\"HNLMS TROMP\" wraps in its heading";
        }
    }
    EXPECT_GE(headings, 1U) << "no sheet shows the heading \"HNLMS TROMP\"";
    // The header's centre line breaks at blanks, never inside "APP-11(C)".
    EXPECT_NE(Text(sheets.front()).find(" APP-11(C), "), std::string::npos) << Text(sheets.front());
}

TEST_F(PrintKeepsValues, ALongCommunicationsPlanRepeatsItsHeadingRowAndKeepsRowsWhole)
{
    std::string comms = SampleText("optask-comms-valid.txt");
    std::string lines;
    for (int n = 4; n <= 60; ++n) {
        lines += "FREQPLAN/LINE " + std::to_string(n) + "/CIRCUIT TITLE NUMBER " + std::to_string(n) +
                 " OF THE PLAN/A/243.000/A3E/Y/B/251.900/A3E/C//\n";
    }
    comms.insert(comms.find("CCTPRI/"), lines);
    Load(comms);
    // The plan shows its cells in a form of its own and wraps a title over lines that the text
    // layer interleaves with its neighbours' ("CIRCUIT TITLE 243.000 NUMBER 4 ..."): every word
    // of read mode's values is looked for.
    std::vector<std::string> words;
    for (const std::string& value : ReadModeValues()) {
        std::istringstream split(value);
        for (std::string word; split >> word;) {
            words.push_back(word);
        }
    }
    const std::vector<Sheet> sheets = PrintCurrent("long communications plan", words);
    ASSERT_GE(sheets.size(), 2U);
    const Json plan = CallJson("getReadModeMessage");
    std::size_t sheetsWithRows = 0;
    for (std::size_t k = 0; k < sheets.size(); ++k) {
        std::size_t titles = 0;
        std::size_t ends = 0;
        double firstRow = sheets[k].height;
        for (const Word& w : sheets[k].words) {
            if (w.text == "CIRCUIT") {
                ++titles;
                firstRow = std::min(firstRow, w.yMin);
            }
            ends += w.text == "PLAN" ? 1 : 0;
        }
        EXPECT_EQ(titles, ends) << "a row is split across the foot of sheet " << k + 1;
        if (titles == 0) {
            continue;
        }
        ++sheetsWithRows;
        const Word* heading = sheets[k].Find("Title");
        ASSERT_NE(heading, nullptr) << "sheet " << k + 1 << " has plan rows without their heading row\n"
                                    << Text(sheets[k]);
        EXPECT_LT(heading->yMax, firstRow) << "sheet " << k + 1;
    }
    EXPECT_GE(sheetsWithRows, 2U) << plan.dump();
}

} // namespace
