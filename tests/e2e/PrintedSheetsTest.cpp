// The printed sheets of the project's samples, through the real program and the installed
// HTML-to-PDF program, read back with pdftotext per sheet: every value of the message is in the
// text, no word lies outside its sheet, rotated column headings stand inside their heading row, a
// long table repeats its heading row on every sheet it spans, and the header line and matrix captions
// are complete without the browser's language files. A message that cannot be parsed prints nothing.
#include "platform/ChildProcess.h"
#include "tests/e2e/ReadModeSession.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

namespace {

using namespace E2e;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

struct Word
{
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
    std::string text;
};

struct Sheet
{
    double width = 0;
    double height = 0;
    std::vector<Word> words;

    bool Has(const std::string& text) const
    {
        return std::any_of(words.begin(), words.end(), [&](const Word& w) { return w.text == text; });
    }
    const Word* Find(const std::string& text) const
    {
        const auto it =
            std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == text; });
        return it == words.end() ? nullptr : &*it;
    }
};

std::string Unescaped(std::string text)
{
    for (const auto& [entity, character] : {std::pair{"&lt;", "<"},
                                            {"&gt;", ">"},
                                            {"&quot;", "\""},
                                            {"&apos;", "'"},
                                            {"&#39;", "'"},
                                            {"&amp;", "&"}}) {
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
            text.replace(at, std::string(entity).size(), character);
        }
    }
    return text;
}

// Upper case without white space, so that a value wrapped over lines or shown in title case is found.
std::string Squeezed(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) == 0) {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

// The values of a message text: the fields of every set but its name. The plan sets of the
// emission-control matrix and the duties of the duty matrix are shown by the matrices in their own
// form (a status under its equipment, a mark under its unit), not as the values they were written as;
// a matrix heading shows the first 27 characters of equipment number and name.
std::vector<std::string> Values(const std::string& message)
{
    std::vector<std::string> values;
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = message.find("//", start);
        if (end == std::string::npos) {
            end = message.size();
        }
        std::string set = message.substr(start, end - start);
        set.erase(0, set.find_first_not_of("\n "));
        start = end + 2;
        std::vector<std::string> fields;
        for (std::size_t at = 0; at <= set.size();) {
            const std::size_t slash = std::min(set.find('/', at), set.size());
            fields.push_back(set.substr(at, slash - at));
            at = slash + 1;
        }
        if (fields.size() < 2 || fields[0] == "EMCONPL") {
            continue;
        }
        const std::size_t last = fields[0] == "DUTY" ? 2 : fields.size();
        for (std::size_t i = 1; i < last; ++i) {
            if (!fields[i].empty() && fields[i] != "-") {
                values.push_back(fields[0] == "EMCONFM" ? fields[i].substr(0, 24) : fields[i]);
            }
        }
    }
    return values;
}

class PrintedSheets : public ReadModeSession
{
protected:
    void SetUp() override
    {
        for (const char* tool : {"/usr/bin/wkhtmltopdf", "/usr/bin/qpdf", "/usr/bin/pdftotext"}) {
            if (!std::filesystem::exists(tool)) {
                GTEST_SKIP() << tool << " is not installed";
            }
        }
        ReadModeSession::SetUp();
    }

    // The message printed, its sheets as pdftotext reads them, every general check made.
    std::vector<Sheet> Print(const std::string& message, const std::string& name)
    {
        Load(message);
        const Answer answer = Call("generatePdf", Json::object());
        EXPECT_EQ(answer.status, 200) << name << ": " << answer.body;
        if (answer.status != 200 || answer.body.empty()) {
            return {};
        }
        const std::string uri = Json::parse(answer.body)["uri"];
        const Answer served = Get(port_, "/" + uri + "?" + session_);
        EXPECT_EQ(served.status, 200) << name;
        const std::filesystem::path file = installation_.Folder() / "served.pdf";
        std::ofstream(file, std::ios::binary) << served.body;
        const Platform::ChildOutcome boxes = Platform::RunProgram(
            {{"/usr/bin/pdftotext", "-bbox", file.string(), "-"}, std::nullopt, true}, 60s);
        std::vector<Sheet> sheets = Sheets(boxes.output);
        EXPECT_FALSE(sheets.empty()) << name;

        std::string all;
        for (std::size_t k = 0; k < sheets.size(); ++k) {
            for (const Word& w : sheets[k].words) {
                all += w.text;
                EXPECT_TRUE(w.xMin >= 0 && w.yMin >= 0 && w.xMax <= sheets[k].width + 0.5 &&
                            w.yMax <= sheets[k].height + 0.5)
                    << name << ": \"" << w.text << "\" lies outside sheet " << k + 1;
            }
        }
        all = Squeezed(all);
        const std::vector<std::string> values = Values(message);
        for (const std::string& value : std::set<std::string>(values.begin(), values.end())) {
            EXPECT_NE(all.find(Squeezed(value)), std::string::npos)
                << name << ": \"" << value << "\" is not printed";
        }
        return sheets;
    }

    static std::vector<Sheet> Sheets(const std::string& xhtml)
    {
        static const std::regex page(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
        static const std::regex word(
            R"re(<word xMin="([0-9.-]+)" yMin="([0-9.-]+)" xMax="([0-9.-]+)" yMax="([0-9.-]+)">([^<]*)</word>)re");
        std::vector<Sheet> sheets;
        std::istringstream lines(xhtml);
        std::string line;
        std::smatch m;
        while (std::getline(lines, line)) {
            if (std::regex_search(line, m, page)) {
                sheets.push_back({std::stod(m[1]), std::stod(m[2]), {}});
            } else if (!sheets.empty() && std::regex_search(line, m, word)) {
                sheets.back().words.push_back(
                    {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), Unescaped(m[5])});
            }
        }
        return sheets;
    }

    // The words of the rotated headings lie between the matrix's title above and its first row.
    static void ExpectHeadingsInTheirRow(const std::vector<Sheet>& sheets, const std::string& title,
                                         const std::string& firstRow, const std::vector<std::string>& heading)
    {
        for (const Sheet& sheet : sheets) {
            const Word* top = sheet.Find(title);
            const Word* bottom = sheet.Find(firstRow);
            if (!top || !bottom) {
                continue;
            }
            for (const std::string& text : heading) {
                const Word* w = sheet.Find(text);
                ASSERT_NE(w, nullptr) << text << " is not on the sheet of " << title;
                EXPECT_GE(w->yMin, top->yMax) << text << " reaches above its heading cell";
                EXPECT_LE(w->yMax, bottom->yMin) << text << " reaches into the rows";
            }
            return;
        }
        ADD_FAILURE() << "no sheet holds " << title << " and " << firstRow;
    }
};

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
