// What the printed PDF holds besides its drawing: the text a reader copies or searches, each word as
// the message holds it whatever its script (conjuncts, vowel signs written before their consonant,
// characters past the first plane, simplified ideographs beside traditional ones, combining marks and
// joiners), and every font the sheets use embedded in the file; emoji no colour-less font had are
// drawn, and so is a stand-in for a character no font has.
#include "tests/e2e/PrintedSheets.h"

#include <map>

namespace {

using namespace E2e;

// The PDF's text as pdftotext writes it, blanks around it and between its words made single.
std::string RawText(const std::filesystem::path& pdf)
{
    const Platform::ChildOutcome text = Platform::RunProgram(
        {{"/usr/bin/pdftotext", pdf.string(), "-"}, std::nullopt, true}, std::chrono::seconds(60));
    return " " + std::regex_replace(text.output, std::regex("\\s+"), " ") + " ";
}

struct ScriptWords
{
    const char* script;
    std::vector<std::string> words;
};

// Words whose glyphs do not map one to one to their characters, or lie past the first plane.
const std::vector<ScriptWords> kScripts = {
    {"Devanagari (vowel sign before its consonant, anusvara, conjunct)", {"मिलन", "बिंदु", "रेडियो", "क्षेत्र"}},
    {"Bengali", {"ক্ষেপণাস্ত্র", "নৌবাহিনী"}},
    {"Tamil", {"கப்பல்", "கடற்படை"}},
    {"Khmer", {"កងទ័ពជើងទឹក", "នាវា"}},
    {"past the first plane", {"𝐀𝐁𝐂", "🚢", "𠀋"}},
    {"Chinese, simplified beside traditional", {"户", "戶", "门", "門", "长", "長"}},
};

// The PDF's text as pdftotext writes it with nothing taken out but the direction controls it puts
// around right-to-left runs and the direction marks of the page (each read as a blank); blanks made
// single. Combining marks and joiners stay as they are.
std::string LayerText(const std::filesystem::path& pdf)
{
    const Platform::ChildOutcome text = Platform::RunProgram(
        {{"/usr/bin/pdftotext", pdf.string(), "-"}, std::nullopt, true}, std::chrono::seconds(60));
    icu::UnicodeString layer = icu::UnicodeString::fromUTF8(text.output);
    for (int32_t i = 0; i < layer.length(); ++i) {
        const char16_t c = layer[i];
        if (c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
            layer.setCharAt(i, u' ');
        }
    }
    std::string utf8;
    return " " + std::regex_replace(layer.toUTF8String(utf8), std::regex("\\s+"), " ") + " ";
}

// Where a line of text stands: a line of the free text that begins right to left, of the free text
// that holds no right-to-left letter, or the subject field.
enum class Place
{
    kRightToLeftText,
    kLeftToRightText,
    kSubject
};

// Lines whose text layer the converter's glyphs get wrong: marks drawn apart from their letters or
// one glyph with them, joiners that draw nothing, a character that no installed font has; each
// compared with the blanks between its words.
struct CopiedLine
{
    const char* what;
    Place place;
    std::string text;
};

const std::vector<CopiedLine> kCopiedLines = {
    {"vowelled Arabic", Place::kRightToLeftText, "وَصَلَتِ السَّفِينَةُ إِلَى المِينَاءِ مُحَمَّدٌ"},
    {"pointed Hebrew", Place::kRightToLeftText, "שָׁלוֹם כֹּהֵן בְּרֵאשִׁית"},
    {"Persian with non-joiners", Place::kRightToLeftText, "می‌شود کشتی‌ها"},
    {"a vowelled Arabic word between Latin ones", Place::kSubject, "SHIP السَّفِينَةُ ARRIVED"},
    {"Sinhala with a joiner", Place::kLeftToRightText, "ශ්‍රී ලංකා"},
    {"Latin with combining marks", Place::kLeftToRightText, "CAFE\u0301 SPIN\u0308AL"},
    {"ideographs with blanks between them", Place::kLeftToRightText, "PORT 户 戶 长 長 门 門"},
    {"a character no installed font has", Place::kLeftToRightText, "EXT-B 𠀀 END"},
};

class PrintedTextLayer : public PrintedSheets
{
protected:
    void ExpectEveryWordCopied(const std::string& name)
    {
        const std::string text = RawText(Pdf());
        for (const ScriptWords& script : kScripts) {
            for (const std::string& word : script.words) {
                EXPECT_NE(text.find(" " + word + " "), std::string::npos)
                    << name << ", " << script.script << ": \"" << word << "\" is not in the text layer";
            }
        }
    }
};

TEST_F(PrintedTextLayer, EveryWordIsCopiedAsTheMessageHoldsItInFieldsCellsAndNotes)
{
    std::string all;
    for (const ScriptWords& script : kScripts) {
        for (const std::string& word : script.words) {
            all += word + " ";
        }
    }
    std::string genadmin = SampleText("genadmin-d-valid.txt");
    const std::string text = "REPORT FUEL STATE AT 0800Z AND 2000Z.";
    genadmin.replace(genadmin.find(text), text.size(), "REPORT " + all + "END");
    Load(genadmin);
    ASSERT_FALSE(PrintCurrent("genadmin", {"REPORT", "END"}).empty());
    ExpectEveryWordCopied("free text");

    std::string opgen = SampleText("opgen-valid.txt");
    opgen.replace(opgen.find("UNIT/FFG HALCYON"), 16, "UNIT/FFG " + all);
    Load(opgen);
    ASSERT_FALSE(PrintCurrent("opgen", {"MERIDIAN"}).empty());
    ExpectEveryWordCopied("table cell");

    opgen = SampleText("opgen-valid.txt");
    const std::string note = "MERIDIAN HOLDS AAW STANDBY UNTIL 180600Z.";
    opgen.replace(opgen.find(note), note.size(), "STANDBY " + all);
    Load(opgen);
    ASSERT_FALSE(PrintCurrent("opgen", {"STANDBY"}).empty());
    ExpectEveryWordCopied("note");
}

TEST_F(PrintedTextLayer, CombiningMarksJoinersAndBlanksAreCopiedAsTheMessageHoldsThem)
{
    std::map<Place, std::string> texts;
    for (const CopiedLine& line : kCopiedLines) {
        std::string& text = texts[line.place];
        text += (text.empty() ? "" : "\n") + line.text;
    }
    std::string genadmin = SampleText("genadmin-d-valid.txt");
    const std::string text = "REPORT FUEL STATE AT 0800Z AND 2000Z.";
    genadmin.replace(genadmin.find(text), text.size(), texts[Place::kRightToLeftText]);
    genadmin.replace(genadmin.find("FUEL STATE REPORTING"), 20, texts[Place::kSubject]);
    genadmin += "GENTEXT/REMARKS/" + texts[Place::kLeftToRightText] + "//\n";
    Load(genadmin);
    const std::vector<Sheet> sheets = PrintCurrent("genadmin", {"SHIP", "ARRIVED", "EXT-B", "END"});
    ASSERT_FALSE(sheets.empty());
    const std::string layer = LayerText(Pdf());
    for (const CopiedLine& line : kCopiedLines) {
        EXPECT_NE(layer.find(" " + line.text + " "), std::string::npos)
            << line.what << ": \"" << line.text << "\" is not in the text layer";
    }
    // The sheet shows that something stands where the font-less character does.
    const Word* missing = sheets.front().Find("𠀀");
    ASSERT_NE(missing, nullptr);
    EXPECT_GT(missing->xMax - missing->xMin, 1.0);
}

TEST_F(PrintedTextLayer, EveryFontTheSheetsUseIsEmbedded)
{
    // Markings, band, page numbers, Latin, CJK and Arabic text.
    std::string opgen = SampleText("opgen-valid.txt");
    opgen.replace(opgen.find("SURFACE GROUP ASSEMBLES"), 23, "SURFACE 东京 GROUP وصلت الوحدة");
    Load(opgen);
    ASSERT_FALSE(PrintCurrent("opgen", {"SURFACE", "GROUP"}).empty());
    const auto fonts = Fonts(Pdf());
    EXPECT_GE(fonts.size(), 3U);
    for (const auto& [name, embedded] : fonts) {
        EXPECT_TRUE(embedded) << name << " is not embedded";
    }
}

TEST_F(PrintedTextLayer, EmojiMissingFromTheSymbolFontAreDrawnFromAFontThatHasThem)
{
    // Without a font that has the emoji, the converter draws Roboto's empty box in its place, and
    // the sheet uses no other font.
    for (const std::string emoji : {"🧭", "🫡", "🫠"}) {
        std::string genadmin = SampleText("genadmin-d-valid.txt");
        const std::string text = "REPORT FUEL STATE AT 0800Z AND 2000Z.";
        genadmin.replace(genadmin.find(text), text.size(), "REPORT " + emoji + " END");
        Load(genadmin);
        ASSERT_FALSE(PrintCurrent(emoji, {"REPORT", "END"}).empty());
        std::size_t others = 0;
        for (const auto& [name, embedded] : Fonts(Pdf())) {
            const bool roboto = name.find("Roboto") != std::string::npos || name == "[none]";
            others += roboto ? 0 : 1;
        }
        EXPECT_GE(others, 1U) << emoji << " is drawn from no font that has it";
        EXPECT_NE(RawText(Pdf()).find(" " + emoji + " "), std::string::npos) << emoji;
    }
}

} // namespace
