// Every script on the printed sheet, read back from the PDF: right-to-left paragraphs and cells wrap
// inside their boxes with every word on a sheet, in their own order; Devanagari, Thai and emoji are
// drawn from fonts that have them and stay in the text layer; the header band breaks only between
// words.
#include "tests/e2e/PrintedSheets.h"

namespace {

using namespace E2e;

const std::string kArabicA = "وصلت الوحدة إلى الموقع المحدد في الساعة الثامنة صباحا وبدأت عمليات الانتشار";
const std::string kArabicB = "يجب على جميع السفن الحفاظ على الصمت اللاسلكي حتى إشعار آخر من القيادة";

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

bool NonAscii(const std::string& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The values of a message that are plain ASCII: the others are compared word by word.
std::vector<std::string> AsciiValues(const std::string& message)
{
    std::vector<std::string> values;
    for (const std::string& value : Values(message)) {
        if (!NonAscii(value)) {
            values.push_back(value);
        }
    }
    return values;
}

// The word in the text with no other letter of its script joined to it (a neighbouring column's
// Latin text may be: the text layer interleaves the lines of cells side by side).
bool HasWord(const std::string& text, const std::string& word)
{
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool before = at == 0 || static_cast<unsigned char>(text[at - 1]) < 0x80;
        const bool after =
            at + word.size() == text.size() || static_cast<unsigned char>(text[at + word.size()]) < 0x80;
        if (before && after) {
            return true;
        }
    }
    return false;
}

class PrintedScripts : public PrintedSheets
{
protected:
    // Every word of the values lies inside the body (its side margins), none drawn from a box's
    // edge outwards; every right-to-left word of the values is in the copied text as a whole word.
    void ExpectInsideAndWhole(const std::vector<Sheet>& sheets, const std::vector<std::string>& values,
                              const std::string& name)
    {
        std::set<std::string> valueWords;
        for (const std::string& value : values) {
            for (const std::string& word : Split(value)) {
                valueWords.insert(word);
            }
        }
        for (std::size_t k = 0; k < sheets.size(); ++k) {
            for (const Word& w : sheets[k].words) {
                if (!NonAscii(w.text) && valueWords.count(w.text) == 0) {
                    continue; // not a word of the values
                }
                EXPECT_GE(w.xMin, sheets[k].width * 0.05) << name << ": \"" << w.text << "\" sheet " << k + 1;
                EXPECT_LE(w.xMax, sheets[k].width * 0.95) << name << ": \"" << w.text << "\" sheet " << k + 1;
            }
        }
        const std::string copied = " " + std::regex_replace(CopiedText(Pdf()), std::regex("\\s+"), " ") + " ";
        std::size_t missing = 0;
        std::size_t total = 0;
        for (const std::string& value : values) {
            for (const std::string& word : Split(value)) {
                if (NonAscii(word)) {
                    ++total;
                    if (!HasWord(copied, word)) {
                        ++missing;
                        ADD_FAILURE() << name << ": \"" << word << "\" is on no sheet";
                    }
                }
            }
        }
        EXPECT_EQ(missing, 0U) << name << ": " << missing << " of " << total << " words missing";
    }
};

TEST_F(PrintedScripts, ArabicFirstParagraphsAndCellsWrapInsideTheirBoxesWithEveryWord)
{
    // Numbered sentences, sentences numbered "(n)", Latin and a time among the Arabic words.
    std::string numbered;
    for (int n = 1; n <= 12; ++n) {
        numbered += std::to_string(n) + ". " + (n % 2 == 1 ? kArabicA : kArabicB) + " ";
    }
    const std::string parenthesised = kArabicA + " (1) " + kArabicB + " (2) " + kArabicA +
                                      " RV POINT 0800Z " + kArabicB + " (3) " + kArabicA;
    std::string genadmin = SampleText("genadmin-d-valid.txt");
    const std::string text = "REPORT FUEL STATE AT 0800Z AND 2000Z.";
    genadmin.replace(genadmin.find(text), text.size(), numbered);
    genadmin += "GENTEXT/REMARKS/" + parenthesised + "//\n";
    Load(genadmin);
    ExpectInsideAndWhole(PrintCurrent("genadmin", AsciiValues(genadmin)), {numbered, parenthesised},
                         "genadmin");

    std::string opgen = SampleText("opgen-valid.txt");
    const std::string cell = "(1) " + kArabicA + " 0800Z " + kArabicB;
    opgen.replace(opgen.find("UNIT/FFG HALCYON"), 16, "UNIT/" + cell);
    Load(opgen);
    ExpectInsideAndWhole(PrintCurrent("opgen", AsciiValues(opgen)), {cell}, "opgen cell");
}

TEST_F(PrintedScripts, DevanagariThaiAndEmojiAreDrawnAndStayInTheTextLayer)
{
    // (Emoji past the first plane, such as U+1F6A2, are drawn but the converter writes no text for
    // them.)
    const std::string words = "भारत कमल नगर ทหาร เรือ ⚓ ✈ ☎";
    std::string genadmin = SampleText("genadmin-d-valid.txt");
    const std::string text = "REPORT FUEL STATE AT 0800Z AND 2000Z.";
    genadmin.replace(genadmin.find(text), text.size(), "FUEL STATE " + words);
    Load(genadmin);
    ASSERT_FALSE(PrintCurrent("genadmin", AsciiValues(genadmin)).empty());
    for (const auto& [reader, text] :
         {std::pair{"poppler", CopiedText(Pdf())}, {"mupdf", AsCopied(MupdfText())}}) {
        const std::string copied = " " + std::regex_replace(text, std::regex("\\s+"), " ") + " ";
        for (const std::string& word : Split(words)) {
            EXPECT_NE(copied.find(" " + word + " "), std::string::npos)
                << word << " is not in " << reader << "'s text layer";
        }
    }
}

TEST_F(PrintedScripts, SimplifiedChineseReadsBackAsItsOwnIdeographs)
{
    // Ideographs whose glyphs the fonts also map from the CJK Radicals Supplement.
    const std::vector<std::string> ideographs = {"长", "门", "马", "见", "车", "风",
                                                 "飞", "黄", "龙", "贝", "页", "鱼"};
    std::string text;
    for (const std::string& ideograph : ideographs) {
        text += ideograph + " ";
    }
    std::string genadmin = SampleText("genadmin-d-valid.txt");
    const std::string fuel = "REPORT FUEL STATE AT 0800Z AND 2000Z.";
    genadmin.replace(genadmin.find(fuel), fuel.size(), text + "END");
    Load(genadmin);
    const std::vector<Sheet> sheets = PrintCurrent("genadmin", AsciiValues(genadmin));
    ASSERT_FALSE(sheets.empty());
    for (const std::string& ideograph : ideographs) {
        EXPECT_TRUE(sheets.front().Has(ideograph)) << ideograph << " is not in the text layer as itself";
    }
}

TEST_F(PrintedScripts, RightToLeftCellsKeepTheirOrderAndTheBandBreaksBetweenWords)
{
    std::string opgen = SampleText("opgen-valid.txt");
    const std::string hebrew = "אלפא בטא";
    opgen.replace(opgen.find("UNIT/FFG HALCYON"), 16, "UNIT/" + hebrew + " 0800Z");
    opgen.replace(opgen.find("CTF 471/0042"), 7, "COMMAND POST NORTH SECTOR");
    opgen.replace(opgen.find("NORTHERN LANTERN 26"), 19, "NORTHERN LANTERN TWENTY SIX SERIES OF EXERCISES");
    Load(opgen);
    const std::vector<Sheet> sheets = PrintCurrent("opgen", AsciiValues(opgen));
    ASSERT_FALSE(sheets.empty());
    const Sheet& sheet = sheets.front();
    for (const char* word :
         {"COMMAND", "POST", "NORTH", "SECTOR", "LANTERN", "TWENTY", "SERIES", "EXERCISES"}) {
        EXPECT_TRUE(sheet.Has(word)) << word << " is broken inside or missing";
    }
    // Right to left: the Hebrew words stand to the right of the time that follows them.
    const Sheet* cellSheet = nullptr;
    for (const Sheet& s : sheets) {
        cellSheet = s.Has("0800Z") ? &s : cellSheet;
    }
    ASSERT_NE(cellSheet, nullptr) << "0800Z is not printed whole";
    const Word* time = cellSheet->Find("0800Z");
    std::size_t letters = 0;
    for (const Word& w : cellSheet->words) {
        if (NonAscii(w.text) && std::abs(w.yMin - time->yMin) < 3) {
            ++letters;
            EXPECT_GT(w.xMin, time->xMax) << w.text << " stands left of 0800Z";
        }
    }
    EXPECT_GT(letters, 0U);
}

} // namespace
