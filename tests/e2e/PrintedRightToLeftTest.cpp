// Right-to-left words on the printed sheet, read back from the PDF: a word with a full stop, a comma,
// digits or brackets joined to it is drawn in its own place (no two words' glyphs on top of each
// other) and stays in the text layer, in a free text, a field, a table cell and a note, in either
// direction of the paragraph; every letter of a script is drawn from that script's one font.
#include "tests/e2e/PrintedSheets.h"

#include <map>
#include <unicode/uchar.h>

namespace {

using namespace E2e;

struct Script
{
    const char* name;
    std::string plain;               // a word without signs, between the others
    std::vector<std::string> joined; // words with their signs joined to them
};

// The signs a word of each script meets in a message: full stops, commas of both scripts, Latin,
// Arabic-Indic and Persian digits before and after, brackets and quotation marks, Hebrew geresh and
// gershayim, points.
const std::vector<Script> kScripts = {
    {"Arabic",
     "الوحدة",
     {"المفتوح.", "بالعالم،", "العدد12", "12العدد", "(3.5", "كم)", "[الموقع]", "«السفن»", "العدد١٢", "رقم۳۴",
      "الساعة0800Z", "ماذا؟"}},
    {"Hebrew", "היחידה", {"כֹּהֵן,", "צה״ל,", "12)", "(שלום", "ג׳", "שָׁלוֹם.", "מספר12", "[הים]", "\"הנמל\""}},
};

std::string Sentence(const Script& script)
{
    std::string text;
    for (const std::string& word : script.joined) {
        text += script.plain + " " + word + " ";
    }
    return text + script.plain;
}

// The right-to-left words of a text and how often each stands there: the longest runs of
// right-to-left letters, points and other marks left out (the text layer may hold them apart).
std::map<std::string, int> RightToLeftWords(const std::string& text)
{
    std::map<std::string, int> words;
    const icu::UnicodeString wide = icu::UnicodeString::fromUTF8(text);
    icu::UnicodeString word;
    const auto close = [&] {
        if (!word.isEmpty()) {
            std::string utf8;
            ++words[word.toUTF8String(utf8)];
            word.remove();
        }
    };
    for (int32_t i = 0; i < wide.length(); i = wide.moveIndex32(i, 1)) {
        const UChar32 c = wide.char32At(i);
        const UCharDirection direction = u_charDirection(c);
        if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC) {
            word.append(c);
        } else if (direction != U_DIR_NON_SPACING_MARK) {
            close();
        }
    }
    close();
    return words;
}

// Pairs of words (or glyphs) on one line of a sheet whose boxes overlap by more than a point.
std::vector<std::string> Overlapping(const std::vector<Sheet>& sheets)
{
    constexpr double kTolerance = 1.0; // joined Arabic glyphs touch by hundredths of a point
    std::vector<std::string> pairs;
    for (std::size_t k = 0; k < sheets.size(); ++k) {
        const std::vector<Word>& words = sheets[k].words;
        for (std::size_t i = 0; i < words.size(); ++i) {
            for (std::size_t j = i + 1; j < words.size(); ++j) {
                const Word& a = words[i];
                const Word& b = words[j];
                const double height = std::min(a.yMax - a.yMin, b.yMax - b.yMin);
                const double across = std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin);
                const double along = std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin);
                if (across > height / 2 && along > kTolerance) {
                    pairs.push_back("sheet " + std::to_string(k + 1) + ": \"" + a.text + "\" and \"" +
                                    b.text + "\" by " + std::to_string(along) + " pt");
                }
            }
        }
    }
    return pairs;
}

class PrintedRightToLeft : public PrintedSheets
{
protected:
    // The current document printed: no glyphs over another's, and each right-to-left word of the
    // placed texts as often in the copied text as they hold it.
    void ExpectEveryWordInItsPlace(const std::string& message, const std::vector<std::string>& placed,
                                   const std::string& name)
    {
        std::vector<std::string> ascii;
        for (const std::string& value : Values(message)) {
            if (std::all_of(value.begin(), value.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
                ascii.push_back(value);
            }
        }
        const std::vector<Sheet> sheets = PrintCurrent(name, ascii);
        ASSERT_FALSE(sheets.empty()) << name;
        for (const std::string& pair : Overlapping(sheets)) {
            ADD_FAILURE() << name << ": drawn over each other on " << pair;
        }
        std::map<std::string, int> expected;
        for (const std::string& text : placed) {
            for (const auto& [word, count] : RightToLeftWords(text)) {
                expected[word] += count;
            }
        }
        const std::map<std::string, int> printed = RightToLeftWords(CopiedText(Pdf()));
        for (const auto& [word, count] : expected) {
            const auto found = printed.find(word);
            EXPECT_EQ(found == printed.end() ? 0 : found->second, count)
                << name << ": \"" << word << "\" in the text layer";
        }
    }
};

TEST_F(PrintedRightToLeft, WordsWithJoinedSignsAreDrawnApartAndKeptInFieldsCellsAndNotes)
{
    for (const Script& script : kScripts) {
        const std::string sentence = Sentence(script);
        // A free text and a field beginning right to left, a free text beginning left to right.
        std::string genadmin = SampleText("genadmin-d-valid.txt");
        const std::string text = "REPORT FUEL STATE AT 0800Z AND 2000Z.";
        genadmin.replace(genadmin.find(text), text.size(), sentence);
        const std::string subject = script.plain + " " + script.joined.front() + " " + script.joined.back();
        genadmin.replace(genadmin.find("FUEL STATE REPORTING"), 20, subject);
        const std::string mixed = "REPORT " + sentence + " END";
        genadmin += "GENTEXT/REMARKS/" + mixed + "//\n";
        Load(genadmin);
        ExpectEveryWordInItsPlace(genadmin, {sentence, subject, mixed},
                                  std::string(script.name) + " genadmin");

        // Table cells in either direction, and a note.
        std::string opgen = SampleText("opgen-valid.txt");
        const std::string cell = script.plain + " " + script.joined[0] + " " + script.joined[2] + " " +
                                 script.joined[4] + " " + script.joined[6];
        const std::string latinCell =
            "FFG " + script.joined[1] + " " + script.joined[3] + " " + script.joined[5];
        opgen.replace(opgen.find("UNIT/FFG HALCYON"), 16, "UNIT/" + cell);
        opgen.replace(opgen.find("UNIT/FFG MERIDIAN"), 17, "UNIT/" + latinCell);
        const std::string note = "MERIDIAN HOLDS AAW STANDBY UNTIL 180600Z.";
        opgen.replace(opgen.find(note), note.size(), sentence);
        Load(opgen);
        ExpectEveryWordInItsPlace(opgen, {cell, latinCell, sentence}, std::string(script.name) + " opgen");
    }
}

TEST_F(PrintedRightToLeft, EachScriptIsDrawnFromItsOwnFont)
{
    // The fonts a message of Latin and one right-to-left script may be drawn with: Roboto, that
    // script's font, and the page numbers' font of outlines (which has no name).
    struct Case
    {
        const char* name;
        std::string words;
        const char* font;
    };
    const std::vector<Case> cases = {
        {"Arabic", "وصلت الوحدة إلى الموقع، العدد12 (3.5 كم) المفتوح.", "NotoSansArabic"},
        {"Urdu", "جہاز کہ نہ ہے۔ پاکستان بحریہ", "NotoSansArabic"},
        {"Persian", "ناوگان می‌شود گزارش ۱۲ ژاندارمری پیچ", "NotoSansArabic"},
        {"Hebrew", "כֹּהֵן, צה״ל, 12) הנמל", "NotoSansHebrew"},
    };
    for (const Case& c : cases) {
        std::string opgen = SampleText("opgen-valid.txt");
        opgen.replace(opgen.find("SURFACE GROUP ASSEMBLES"), 23, c.words);
        opgen.replace(opgen.find("UNIT/FFG HALCYON"), 16, "UNIT/" + c.words);
        const std::string note = "MERIDIAN HOLDS AAW STANDBY UNTIL 180600Z.";
        opgen.replace(opgen.find(note), note.size(), "AAW " + c.words);
        Load(opgen);
        ASSERT_FALSE(PrintCurrent(c.name, {}).empty());
        bool scriptFont = false;
        for (const auto& [font, embedded] : Fonts(Pdf())) {
            const std::string family = font.substr(font.find('+') + 1); // a subset's tag left out
            scriptFont = scriptFont || family.rfind(c.font, 0) == 0;
            EXPECT_TRUE(family.rfind("Roboto", 0) == 0 || family.rfind(c.font, 0) == 0 || family == "[none]")
                << c.name << " is drawn with " << font;
        }
        EXPECT_TRUE(scriptFont) << c.name << " is not drawn with " << c.font;
    }
}

} // namespace
