// What the printed PDF holds besides its drawing: the text a reader copies or searches, in poppler and
// in mupdf, each word as the message holds it whatever its script (conjuncts, vowel signs written
// before their consonant, characters past the first plane, simplified ideographs beside traditional
// ones, combining marks and joiners), with no blank the message does not hold (Thai, Chinese and
// Japanese write none between words), a hyphen where a long token breaks kept; and every font the
// sheets use embedded in the file; emoji no colour-less font had are drawn, and so is a stand-in for
// a character no font has.
#include "tests/e2e/PrintedSheets.h"

#include <map>

namespace {

using namespace E2e;

// A reader's text, blanks around it and between its words made single.
std::string Single(const std::string& text)
{
    return " " + std::regex_replace(text, std::regex("\\s+"), " ") + " ";
}

// The PDF's text as pdftotext writes it, blanks made single.
std::string RawText(const std::filesystem::path& pdf)
{
    const Platform::ChildOutcome text = Platform::RunProgram(
        {{"/usr/bin/pdftotext", pdf.string(), "-"}, std::nullopt, true}, std::chrono::seconds(60));
    return Single(text.output);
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

// A reader's text with nothing taken out but the direction controls poppler puts around
// right-to-left runs and the direction marks of the page (each read as a blank); blanks made single.
// Combining marks and joiners stay as they are.
std::string LayerText(const std::string& read)
{
    icu::UnicodeString layer = icu::UnicodeString::fromUTF8(read);
    for (int32_t i = 0; i < layer.length(); ++i) {
        const char16_t c = layer[i];
        if (c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
            layer.setCharAt(i, u' ');
        }
    }
    std::string utf8;
    return Single(layer.toUTF8String(utf8));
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

// The last letter of the line with two hundred marks on it.
std::string LetterOfManyMarks()
{
    std::string letter = "Z";
    for (int k = 0; k < 100; ++k) {
        letter += "\u0301\u0308";
    }
    return letter;
}

const std::vector<CopiedLine> kCopiedLines = {
    {"combining marks with no letter before them in right-to-left text, at the value's start and after a "
     "blank",
     Place::kRightToLeftText, "\u064E \u0648\u0635\u0644\u062A \u0651 \u0627\u0644\u0648\u062D\u062F\u0629"},
    {"vowelled Arabic", Place::kRightToLeftText, "وَصَلَتِ السَّفِينَةُ إِلَى المِينَاءِ مُحَمَّدٌ"},
    {"pointed Hebrew", Place::kRightToLeftText, "שָׁלוֹם כֹּהֵן בְּרֵאשִׁית"},
    {"Persian with non-joiners", Place::kRightToLeftText, "می‌شود کشتی‌ها"},
    {"a vowelled Arabic word between Latin ones", Place::kSubject, "SHIP السَّفِينَةُ ARRIVED"},
    {"combining marks with no letter before them, at the value's start and after a blank",
     Place::kLeftToRightText, "\u0301ABC X \u0308 END"},
    {"Sinhala with a joiner", Place::kLeftToRightText, "ශ්‍රී ලංකා"},
    {"Latin with combining marks", Place::kLeftToRightText, "CAFE\u0301 SPIN\u0308AL"},
    {"ideographs with blanks between them", Place::kLeftToRightText, "PORT 户 戶 长 長 门 門"},
    {"a character no installed font has", Place::kLeftToRightText, "EXT-B 𠀀 END"},
    {"emoji with a variation selector, and joined by a joiner", Place::kLeftToRightText,
     "SAT \U0001F6F0\uFE0F MAP \U0001F5FA\uFE0F DOVE \U0001F54A\uFE0F CREW \U0001F469\u200D\U0001F692"},
    {"a letter with nine marks", Place::kLeftToRightText,
     "NINE B\u0301\u0302\u0303\u0304\u0306\u0307\u0308\u030A\u030B END"},
    {"a letter with two hundred marks at the end of a line longer than those above it",
     Place::kLeftToRightText,
     "THE LAST LETTER OF THIS LINE BEARS TWO HUNDRED COMBINING MARKS " + LetterOfManyMarks()},
};

// How many of the pixels of a part of a sheet (in points from its top left corner) are dark, as
// poppler draws it.
std::size_t DarkPixels(const std::filesystem::path& pdf, const std::filesystem::path& folder, int sheet,
                       double x, double y, double width, double height)
{
    const auto whole = [](double points) { return std::to_string(std::lround(points)); };
    const std::string page = std::to_string(sheet);
    const Platform::ChildOutcome drawn = Platform::RunProgram(
        {{"/usr/bin/pdftoppm", "-gray", "-r", "72", "-f", page, "-l", page, "-x", whole(x), "-y", whole(y),
          "-W", whole(width), "-H", whole(height), "-singlefile", pdf.string(), (folder / "part").string()},
         std::nullopt,
         true},
        std::chrono::seconds(60));
    EXPECT_TRUE(drawn.Succeeded()) << drawn.errors;
    // A binary grey map: "P5", its width, height and largest value, then a byte a pixel.
    std::ifstream image(folder / "part.pgm", std::ios::binary);
    std::string magic;
    int columns = 0;
    int rows = 0;
    int largest = 0;
    image >> magic >> columns >> rows >> largest;
    image.get();
    std::size_t dark = 0;
    for (int k = 0; k < columns * rows && image; ++k) {
        dark += image.get() < largest / 2 ? 1 : 0;
    }
    return dark;
}

// A reader's lines as sets of words, in normalisation form C, with the direction controls a reader
// puts around right-to-left runs read as blanks; and the presentation forms anywhere in the text.
struct ReadLines
{
    std::vector<std::set<std::string>> lines;
    std::vector<std::string> presentationForms;
};

void ExpectNoPresentationForms(const ReadLines& layer, const std::string& reader)
{
    std::string forms;
    for (const std::string& form : layer.presentationForms) {
        forms += form + " ";
    }
    EXPECT_TRUE(layer.presentationForms.empty()) << reader << " copies presentation forms: " << forms;
}

ReadLines LinesOfWords(const std::string& read)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    const icu::UnicodeString text = nfc->normalize(icu::UnicodeString::fromUTF8(LayerText(read)), status);
    EXPECT_TRUE(U_SUCCESS(status));
    ReadLines out;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
        if ((c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) {
            std::string utf8;
            out.presentationForms.push_back(icu::UnicodeString(c).toUTF8String(utf8));
        }
    }
    std::istringstream lines(std::regex_replace(read, std::regex("[\f\r]"), "\n"));
    for (std::string line; std::getline(lines, line);) {
        icu::UnicodeString normal = nfc->normalize(icu::UnicodeString::fromUTF8(LayerText(line)), status);
        std::string plain;
        std::istringstream words(normal.toUTF8String(plain));
        std::set<std::string>& set = out.lines.emplace_back();
        for (std::string word; words >> word;) {
            set.insert(word);
        }
    }
    return out;
}

class PrintedTextLayer : public PrintedSheets
{
protected:
    // The last print's text as each reader reads it, blanks made single.
    std::vector<std::pair<std::string, std::string>> Readings() const
    {
        return {{"poppler", RawText(Pdf())}, {"mupdf", Single(MupdfText())}};
    }

    void ExpectEveryWordCopied(const std::string& name)
    {
        for (const auto& [reader, text] : Readings()) {
            for (const ScriptWords& script : kScripts) {
                for (const std::string& word : script.words) {
                    EXPECT_NE(text.find(" " + word + " "), std::string::npos)
                        << name << ", " << script.script << ": \"" << word << "\" is not in " << reader
                        << "'s text layer";
                }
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
    // With one blank between two words, as the message has them (a line end read as a blank).
    const Platform::ChildOutcome poppler = Platform::RunProgram(
        {{"/usr/bin/pdftotext", Pdf().string(), "-"}, std::nullopt, true}, std::chrono::seconds(60));
    for (const auto& [reader, read] : {std::pair{"poppler", poppler.output}, {"mupdf", MupdfText()}}) {
        const std::string text = std::regex_replace(read, std::regex("\n"), " ");
        EXPECT_NE(text.find("REPORT " + all + "END"), std::string::npos) << reader << ": " << text;
    }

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
    const Platform::ChildOutcome read = Platform::RunProgram(
        {{"/usr/bin/pdftotext", Pdf().string(), "-"}, std::nullopt, true}, std::chrono::seconds(60));
    const std::string poppler = LayerText(read.output);
    const std::string mupdf = LayerText(MupdfText());
    for (const CopiedLine& line : kCopiedLines) {
        EXPECT_NE(poppler.find(" " + line.text + " "), std::string::npos)
            << line.what << ": \"" << line.text << "\" is not in poppler's text layer";
        // mupdf reads right-to-left lines in the order their words stand on the sheet: each word
        // reads as the message holds it.
        std::vector<std::string> parts{line.text};
        if (line.place != Place::kLeftToRightText) {
            parts.clear();
            std::istringstream words(line.text);
            for (std::string word; words >> word;) {
                parts.push_back(word);
            }
        }
        for (const std::string& part : parts) {
            EXPECT_NE(mupdf.find(" " + part + " "), std::string::npos)
                << line.what << ": \"" << part << "\" is not in mupdf's text layer";
        }
    }
    // The sheet shows that something stands where the font-less character does.
    const Word* missing = sheets.front().Find("𠀀");
    ASSERT_NE(missing, nullptr);
    EXPECT_GT(missing->xMax - missing->xMin, 1.0);
    // The letter of many marks draws no bar of them over the lines above its own and the one before
    // it (they hold nothing above it).
    const Word* many = sheets.front().Find(LetterOfManyMarks());
    ASSERT_NE(many, nullptr);
    const double line = many->yMax - many->yMin;
    EXPECT_EQ(DarkPixels(Pdf(), installation_.Folder(), 1, many->xMin, many->yMin - 4 * line,
                         many->xMax - many->xMin, 3 * line),
              0U)
        << "marks drawn over the lines above";
}

// The text of a PDF as mupdf reads it, each colour's characters in reading order.
std::map<std::string, std::string> TextByColour(const std::filesystem::path& pdf)
{
    const Platform::ChildOutcome read = Platform::RunProgram(
        {{"/usr/bin/mutool", "draw", "-F", "stext", "-o", "-", pdf.string()}, std::nullopt, true},
        std::chrono::seconds(60));
    static const std::regex character(R"re(color="(#[0-9a-f]{6})" c="(&#x([0-9a-fA-F]+);|[^"]*)")re");
    std::map<std::string, std::string> text;
    for (auto it = std::sregex_iterator(read.output.begin(), read.output.end(), character);
         it != std::sregex_iterator(); ++it) {
        // A character written as a reference by its number.
        std::string utf8;
        text[(*it)[1]] += (*it)[3].matched
                              ? icu::UnicodeString(static_cast<UChar32>(std::stoul((*it)[3], nullptr, 16)))
                                    .toUTF8String(utf8)
                              : Unescaped((*it)[2]);
    }
    return text;
}

TEST_F(PrintedTextLayer, AValueInAnyBoxIsCopiedAsItselfAndKeepsTheBoxsColour)
{
    // The header band's cells, a diagram box's title lines and units, a plan's title and its circuit
    // titles: Devanagari conjuncts, Persian with a non-joiner, Arabic, Hebrew, and a unit of wide
    // characters (a box as wide as its longest line holds them all). Each word as the message holds it
    // in both readers, in the colour of its box.
    struct Shown
    {
        std::string word;
        std::string colour;
    };
    const std::vector<std::pair<std::string, std::vector<Shown>>> messages = {
        {"EXER/\u090F\u0938\u094D\u0915\u0949\u0930\u094D\u091F \u0938\u092E\u0942\u0939//\n"
         "MSGID/OPGEN/APP-11(C)/CHANGE01/\u0646\u06CC\u0631\u0648\u06CC \u0633\u0637\u062D\u06CC/0042/MAR//\n"
         "TASKORG/TF 471/\u0646\u0627\u0648\u0686\u0647\u200C\u06CC \u0627\u0633\u06A9\u0648\u0631\u062A/"
         "\u05E7\u05D5 \u05E4\u05D9\u05E7\u05D5\u05D3/\u090F\u0938\u094D\u0915\u0949\u0930\u094D\u091F "
         "\u0926\u0932/\u6771\u30AB\u30AB\u30AB\u30FC\u30C3\u30C3\u30FC\u4EAC\u306F\u30AB\u30FC\u4EAC"
         "\u30C3\u6771\u4EAC\u30AB\u30AB\u6771\u30C3\u30C3\u6771\u6771\u30C3\u6771\u30FC\u30AB//\n"
         "TASKORG/TG 471.1/ESCORT GROUP/CTG 471.1/FFG HALCYON//\n",
         {{"\u0938\u092E\u0942\u0939", "#ffffff"},
          {"\u0633\u0637\u062D\u06CC", "#ffffff"},
          {"\u0646\u0627\u0648\u0686\u0647\u200C\u06CC", "#ffffff"},
          {"\u05E4\u05D9\u05E7\u05D5\u05D3", "#ffffff"},
          {"\u0926\u0932", "#000000"},
          {"\u6771\u30AB\u30AB\u30AB\u30FC\u30C3\u30C3\u30FC\u4EAC\u306F\u30AB\u30FC\u4EAC\u30C3\u6771\u4EAC"
           "\u30AB\u30AB\u6771\u30C3\u30C3\u6771\u6771\u30C3\u6771\u30FC\u30AB",
           "#000000"}}},
        // (mupdf joins the outer words of a circuit's title to the cells beside it.)
        {"MSGID/OPTASK COMMS/APP-11(C)/CHANGE01/CTG 471.1/0007/MAR//\n"
         "COMPLAN/BRAVO/\u0646\u06CC\u0631\u0648\u06CC \u062F\u0631\u06CC\u0627\u06CC\u06CC/1/2//\n"
         "FREQPLAN/LINE 1/\u0627\u0644\u0634\u0628\u0643\u0629 \u0627\u0644\u0628\u062D\u0631\u064A\u0629 "
         "\u0627\u0644\u0645\u0634\u062A\u0631\u0643\u0629/A/243.000/A3E/Y//\n"
         "FREQPLAN/LINE 2/\u05E8\u05E9\u05EA \u05E7\u05E9\u05E8 \u05D9\u05DE\u05D9/A/282.800/A3E/Y//\n",
         {{"\u0646\u06CC\u0631\u0648\u06CC", "#326e8f"},
          {"\u0627\u0644\u0628\u062D\u0631\u064A\u0629", "#ffffff"},
          {"\u05E7\u05E9\u05E8", "#ffffff"}}},
    };
    for (const auto& [message, shown] : messages) {
        Load(message);
        ASSERT_FALSE(PrintCurrent(message.substr(6, 12), {}).empty());
        const std::map<std::string, std::string> coloured = TextByColour(Pdf());
        for (const auto& [reader, text] : Readings()) {
            const std::string words = LayerText(text);
            for (const Shown& s : shown) {
                EXPECT_NE(words.find(" " + s.word + " "), std::string::npos)
                    << "\"" << s.word << "\" is not in " << reader << "'s text layer:\n"
                    << words;
            }
        }
        for (const Shown& s : shown) {
            const auto colour = coloured.find(s.colour);
            EXPECT_TRUE(colour != coloured.end() && colour->second.find(s.word) != std::string::npos)
                << "\"" << s.word << "\" is not drawn in " << s.colour;
        }
    }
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
        for (const auto& [reader, text] : Readings()) {
            EXPECT_NE(text.find(" " + emoji + " "), std::string::npos) << emoji << " in " << reader;
        }
    }
}

TEST_F(PrintedTextLayer, ValuesWithoutBlanksBetweenTheirWordsAreCopiedWithoutBlanks)
{
    // Thai (vowels above and below, tone marks, a vowel drawn in two parts), Khmer (vowels drawn
    // on both sides of their consonant), Chinese and Japanese: each a value in a free text and a
    // table cell.
    const std::vector<std::string> values = {
        "เรือตรวจการณ์พบเรือประมงผิดกฎหมายใกล้เกาะ", "น้ำมันเชื้อเพลิงของกำลังพลที่ท่าเรือ",
        "កងទ័ពជើងទឹកបានចាកចេញពីកំពង់ផែនៅម៉ោងប្រាំបីព្រឹក", "舰队在北方港口集结完毕", "艦隊は東京湾に到着しました"};
    for (const std::string& value : values) {
        std::string opgen = SampleText("opgen-valid.txt");
        opgen.replace(opgen.find("SURFACE GROUP ASSEMBLES"), 23, value);
        opgen.replace(opgen.find("UNIT/FFG HALCYON"), 16, "UNIT/" + value);
        Load(opgen);
        ASSERT_FALSE(PrintCurrent(value, {"MERIDIAN"}).empty());
        // A value wrapped in its cell reads on from one line to the next.
        const Platform::ChildOutcome poppler = Platform::RunProgram(
            {{"/usr/bin/pdftotext", Pdf().string(), "-"}, std::nullopt, true}, std::chrono::seconds(60));
        for (const auto& [reader, read] : {std::pair{"poppler", poppler.output}, {"mupdf", MupdfText()}}) {
            const std::string text = std::regex_replace(read, std::regex("\n"), "");
            std::size_t copies = 0;
            for (std::size_t at = text.find(value); at != std::string::npos; at = text.find(value, at + 1)) {
                ++copies;
            }
            EXPECT_EQ(copies, 2U) << value << " is copied with blanks it does not hold from " << reader << ":"
                                  << text;
        }
    }
}

TEST_F(PrintedTextLayer, ALongTokenBrokenAtItsHyphensKeepsThemInTheCopy)
{
    // A code and a file name in the cells of a unit's row, too wide together for the sheet, so that
    // each breaks over lines at its hyphens: a reader drops a hyphen that ends a line as one that
    // only breaks a word.
    const std::string code = "SEGMENT-008-ALPHA-BRAVO-CHARLIE-DELTA-ECHO-FOXTROT";
    const std::string file = "ARCHIVE-2026-SEGMENT-008-REPORT-2026-03-17-FINAL.TXT";
    std::string opgen = SampleText("opgen-valid.txt");
    opgen.replace(opgen.find("UNIT/FFG HALCYON"), 16, "UNIT/" + code);
    const std::string posit = "POSIT/5412N00315W/171200ZMAR2026/095/012//";
    opgen.replace(opgen.find(posit), posit.size(), "POSIT/" + file + "/171200ZMAR2026/095/" + code + "//");
    Load(opgen);
    const std::vector<Sheet> sheets = PrintCurrent("opgen", {"MERIDIAN"});
    ASSERT_FALSE(sheets.empty());
    for (const std::string& token : {code, file}) {
        std::set<long> lines;
        for (const Sheet& sheet : sheets) {
            for (const Word& w : sheet.words) {
                if (w.text.size() > 3 && token.find(w.text) != std::string::npos) {
                    lines.insert(std::lround(w.yMin));
                }
            }
        }
        EXPECT_GE(lines.size(), 2U) << token << " is not broken over lines";
        // The lines of the copied text that are pieces of the token hold all of it (a reader may put
        // a line of the next cell between two of them).
        const Platform::ChildOutcome poppler = Platform::RunProgram(
            {{"/usr/bin/pdftotext", Pdf().string(), "-"}, std::nullopt, true}, std::chrono::seconds(60));
        for (const auto& [reader, read] : {std::pair{"poppler", poppler.output}, {"mupdf", MupdfText()}}) {
            std::size_t pieces = 0;
            std::istringstream lines(read);
            for (std::string line; std::getline(lines, line);) {
                line = std::regex_replace(line, std::regex("^\\s+|\\s+$"), "");
                if (line.size() > 3 && token.find(line) != std::string::npos) {
                    pieces += line.size();
                }
            }
            EXPECT_GE(pieces, token.size())
                << token << " is copied without its hyphens from " << reader << ":\n"
                << read;
        }
    }
}

TEST_F(PrintedTextLayer, RightToLeftWordsAreCopiedAsTheirOwnLettersNotTheirDrawnForms)
{
    // Right-to-left values whose letters the converter draws joined: each glyph one contextual form of
    // its letter (Persian and Urdu letters among them), two letters in one glyph (lam-alef), vowel signs
    // drawn apart; and Hebrew, drawn one glyph a letter.
    const std::vector<ScriptWords> joinedLetters = {
        {"Arabic", {"وصلت", "السفينة", "إلى", "الميناء", "الشمالي", "صباح", "الخير"}},
        {"Persian (U+06CC, U+06A9, U+06AF, U+0686, U+0698)",
         {"کشتی", "کوچک", "گروه", "ژاندارمری", "چهار", "یک"}},
        {"Urdu (U+06BE, U+06C1, U+06D2)", {"بحری", "جہاز", "ہے", "اور", "کشتی", "بھی", "روانہ", "ہوئی"}},
        {"Arabic with lam-alef", {"لا", "السلام", "الأول", "للإمداد", "الآن", "سلاح"}},
        {"Arabic with harakat", {"وَصَلَتِ", "السَّفِينَةُ", "مُحَمَّدٌ"}},
        {"Hebrew", {"הספינה", "הגיעה", "לנמל", "הצפוני", "שלום"}},
    };
    // Each value a line of a free text: every word of it copies as the message holds it (its base
    // letters, a lam-alef as two letters, its vowel signs) on one line in both readers, whatever
    // order a reader gives the words of the line; no presentation form is left in the text layer.
    std::string lines;
    for (const ScriptWords& value : joinedLetters) {
        std::string line;
        for (const std::string& word : value.words) {
            line += (line.empty() ? "" : " ") + word;
        }
        lines += (lines.empty() ? "" : "\n") + line;
    }
    std::string genadmin = SampleText("genadmin-d-valid.txt");
    const std::string text = "REPORT FUEL STATE AT 0800Z AND 2000Z.";
    genadmin.replace(genadmin.find(text), text.size(), lines);
    Load(genadmin);
    ASSERT_FALSE(PrintCurrent("genadmin", {"FUEL STATE REPORTING"}).empty());
    for (const auto& [reader, read] :
         {std::pair{"poppler", PopplerText(Pdf())}, std::pair{"mupdf", MupdfText()}}) {
        const ReadLines layer = LinesOfWords(read);
        for (const ScriptWords& value : joinedLetters) {
            const bool found = std::any_of(layer.lines.begin(), layer.lines.end(), [&](const auto& line) {
                return std::all_of(value.words.begin(), value.words.end(),
                                   [&](const std::string& word) { return line.count(word) != 0; });
            });
            EXPECT_TRUE(found) << value.script << ": not every word is on one line of " << reader
                               << "'s text layer:\n"
                               << read;
        }
        ExpectNoPresentationForms(layer, reader);
    }

    // A table cell and a note: each word somewhere in the text layer.
    const std::vector<std::string> cell = {"جہاز", "کشتی", "ہے"};
    const std::vector<std::string> note = {"السلام", "الأول", "שלום"};
    std::string opgen = SampleText("opgen-valid.txt");
    opgen.replace(opgen.find("UNIT/FFG HALCYON"), 16, "UNIT/" + cell[0] + " " + cell[1] + " " + cell[2]);
    const std::string ampn = "MERIDIAN HOLDS AAW STANDBY UNTIL 180600Z.";
    opgen.replace(opgen.find(ampn), ampn.size(), "STANDBY " + note[0] + " " + note[1] + " " + note[2]);
    Load(opgen);
    ASSERT_FALSE(PrintCurrent("opgen", {"STANDBY"}).empty());
    for (const auto& [reader, read] :
         {std::pair{"poppler", PopplerText(Pdf())}, std::pair{"mupdf", MupdfText()}}) {
        const ReadLines layer = LinesOfWords(read);
        std::set<std::string> words;
        for (const std::set<std::string>& line : layer.lines) {
            words.insert(line.begin(), line.end());
        }
        for (const std::vector<std::string>* value : {&cell, &note}) {
            for (const std::string& word : *value) {
                EXPECT_EQ(words.count(word), 1U)
                    << "\"" << word << "\" is not in " << reader << "'s text layer";
            }
        }
        ExpectNoPresentationForms(layer, reader);
    }
}

} // namespace
