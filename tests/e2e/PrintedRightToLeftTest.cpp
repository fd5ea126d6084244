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

// The words in values of at most most characters, a blank between two words.
std::vector<std::string> Packed(const std::vector<std::string>& words, int32_t most)
{
    std::vector<std::string> values;
    int32_t length = 0;
    for (const std::string& word : words) {
        const int32_t characters = icu::UnicodeString::fromUTF8(word).countChar32();
        if (values.empty() || length + 1 + characters > most) {
            values.push_back(word);
            length = characters;
        } else {
            values.back() += " " + word;
            length += 1 + characters;
        }
    }
    return values;
}

// An OPTASK COMMS message of one communications plan, whose heading takes the plan's source.
std::string CommunicationsPlan(const std::string& source)
{
    return "MSGID/OPTASK COMMS/APP-11(C)/CHANGE01/CTG 471.1/0016/MAR//\nCOMPLAN/BRAVO/" + source +
           "/1/2//\nFREQPLAN/1/TASK GROUP COMMON/A/243.000/A3E/Y//\n";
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
        // Inside the area every printer prints: a text that the converter measures wrong pushes the
        // sheet's content past its edge, or the converter shrinks the whole sheet.
        constexpr double kPrintableInset = 18; // points (6.35 mm)
        for (std::size_t k = 0; k < sheets.size(); ++k) {
            for (const Word& w : sheets[k].words) {
                EXPECT_TRUE(w.xMin >= kPrintableInset && w.xMax <= sheets[k].width - kPrintableInset)
                    << name << ": \"" << w.text << "\" on sheet " << k + 1
                    << " lies in the margin: " << w.xMin << " to " << w.xMax;
            }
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

TEST_F(PrintedRightToLeft, WordsWithJoinedSignsAreDrawnApartInTheBandDiagramHeadingsAndTitles)
{
    // Words with joined signs: a full stop, an Arabic comma, digits, brackets round digits, quotation
    // marks, square brackets, Hebrew gershayim.
    const std::vector<std::string> words = {"الحراسة", "(1)", "الفانوس.", "بالعالم،", "العدد12",
                                            "«سفن»",   "[3]", "כוח",      "(12)",     "צה״ל."};
    // Each place of the sheet built from values, the messages that put the words there in values of
    // the longest length the field takes, the values, and how often the sheet shows each value.
    struct Place
    {
        const char* name;
        std::vector<std::string> messages;
        std::vector<std::string> values;
        int shown;
    };
    std::vector<Place> places;
    const std::string opgen = SampleText("opgen-valid.txt");
    // The exercise's nickname stands in the band's left cell and its centre line, the originator in
    // its right cell and the centre line.
    std::vector<std::string> values = Packed(words, 56);
    ASSERT_EQ(values.size(), 2U);
    std::string band = opgen;
    band.replace(band.find("NORTHERN LANTERN 26"), 19, values[0]);
    band.replace(band.find("CTF 471/0042"), 7, values[1]);
    places.push_back({"header band", {band}, values, 2});
    // A diagram box holds its title on one line (the box as wide as the longest).
    values = Packed(words, 40);
    std::string diagram = opgen;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const std::string title =
            std::vector<std::string>{"ESCORT GROUP", "SUPPORT GROUP", "SURFACE ACTION FORCE"}.at(k);
        diagram.replace(diagram.find(title), title.size(), values[k]);
    }
    places.push_back({"diagram boxes", {diagram}, values, 1});
    // A communications plan's heading takes its source (one plan a message, or the plan is shown as
    // plain sets).
    std::vector<std::string> headings;
    for (const std::string& value : values) {
        headings.push_back(CommunicationsPlan(value));
    }
    places.push_back({"section headings", headings, values, 1});
    // An emission-control plan's title takes the plan's name.
    values = Packed(words, 30);
    std::string titles = "MSGID/OPTASK EW/APP-11(C)/CHANGE01/CTF 471/0009/MAR//\nEMCONFM/12/SEARCH RADAR//\n";
    for (const std::string& value : values) {
        titles += "EMCONPL/" + value + "/A/12S//\n";
    }
    places.push_back({"plan titles", {titles}, values, 1});

    for (const Place& place : places) {
        for (std::size_t m = 0; m < place.messages.size(); ++m) {
            const std::string& message = place.messages[m];
            Load(message);
            std::vector<std::string> placed;
            for (const std::string& value : place.values) {
                if (message.find(value) != std::string::npos) {
                    placed.insert(placed.end(), static_cast<std::size_t>(place.shown), value);
                }
            }
            const std::string name = place.name + std::string(" ") + std::to_string(m + 1);
            const std::string kept = Download();
            ExpectEveryWordInItsPlace(message, placed, name);
            // Printing changes nothing a user keeps: the document saved after it is the one before,
            // every value as the message holds it, and it opens again as it was.
            EXPECT_EQ(Download(), kept) << name;
            for (const std::string& value : place.values) {
                EXPECT_EQ(kept.find(value) != std::string::npos, message.find(value) != std::string::npos)
                    << name << ": " << value;
            }
            Load(kept);
            EXPECT_EQ(Download(), kept) << name;
        }
    }
}

TEST_F(PrintedRightToLeft, AHeadingOfOneLongWordWrapsInsideTheSheet)
{
    std::string latin;
    std::string arabic;
    for (int k = 0; k < 20; ++k) {
        latin += "DIRECTIVE";
        arabic += "المفتوح";
    }
    for (const std::string& word : {latin, arabic}) {
        const std::string message = CommunicationsPlan(word);
        const std::string name = word == latin ? "Latin heading" : "Arabic heading";
        Load(message);
        ExpectEveryWordInItsPlace(message, {}, name);
        // Broken over lines, the word reads on from one line to the next.
        const std::string text = Squeezed(CopiedText(Pdf()));
        EXPECT_NE(text.find(Squeezed(word)), std::string::npos)
            << name << ": the word is not in the text layer";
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

// Thirty Arabic words, none twice; with "and" and "by" before them, ninety.
constexpr const char* kArabicWords[] = {"السفينة", "الميناء",  "القائد",  "الوحدة",  "الساعة",  "البحر",
                                        "الشمال",  "الجنوب",   "الشرق",   "الغرب",   "الطائرة", "المروحية",
                                        "القاعدة", "الفرقاطة", "المدمرة", "الغواصة", "الرادار", "الإشارة",
                                        "الرسالة", "الخريطة",  "الموقع",  "الهدف",   "الدورية", "الحراسة",
                                        "القافلة", "المرفأ",   "الرصيف",  "الوقود",  "المؤن",   "الطاقم"};

// A line of n Arabic words, the next ones of the ninety, so that no word of a text stands twice.
std::string ArabicLine(std::size_t& next, std::size_t n)
{
    std::string line;
    for (std::size_t k = 0; k < n; ++k, ++next) {
        constexpr const char* kLeads[] = {"", "و", "ب"};
        const std::size_t count = std::size(kArabicWords);
        line += std::string(k > 0 ? " " : "") + kLeads[next / count % 3] + kArabicWords[next % count];
    }
    return line;
}

// Whether a word begins with a right-to-left letter.
bool RightToLeftWord(const std::string& word)
{
    const UCharDirection direction = u_charDirection(icu::UnicodeString::fromUTF8(word).char32At(0));
    return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
}

// A word's text as poppler gives it, in reading order: poppler gives a right-to-left word as one box
// with its letters in the order they stand on the sheet.
std::string InReadingOrder(const std::string& text)
{
    icu::UnicodeString letters = icu::UnicodeString::fromUTF8(text);
    for (int32_t i = 0; i < letters.length(); i = letters.moveIndex32(i, 1)) {
        const UCharDirection direction = u_charDirection(letters.char32At(i));
        if (direction != U_RIGHT_TO_LEFT && direction != U_RIGHT_TO_LEFT_ARABIC) {
            return text;
        }
    }
    std::string out;
    return letters.reverse().toUTF8String(out);
}

// The lines of a PDF as poppler finds them, each as its words' boxes.
std::vector<std::vector<Word>> PdfLines(const std::filesystem::path& pdf)
{
    const Platform::ChildOutcome layout =
        Platform::RunProgram({{"/usr/bin/pdftotext", "-bbox-layout", pdf.string(), "-"}, std::nullopt, true},
                             std::chrono::seconds(60));
    static const std::regex word(
        R"re(<word xMin="([0-9.-]+)" yMin="([0-9.-]+)" xMax="([0-9.-]+)" yMax="([0-9.-]+)">([^<]*)</word>)re");
    std::vector<std::vector<Word>> lines;
    std::istringstream rows(layout.output);
    std::smatch m;
    for (std::string row; std::getline(rows, row);) {
        if (row.find("<line ") != std::string::npos) {
            lines.emplace_back();
        } else if (!lines.empty() && std::regex_search(row, m, word)) {
            lines.back().push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]),
                                    InReadingOrder(Unescaped(m[5]))});
        }
    }
    return lines;
}

// The lines of a PDF, each as its words (those of place, as copied) in the order a reader reads them
// from where they stand: runs of words of one direction, left to right or right to left as their
// letters go, and the runs in the direction of the paragraph.
std::vector<std::vector<std::string>> LinesAsRead(const std::filesystem::path& pdf,
                                                  const std::map<std::string, std::size_t>& place,
                                                  bool rightToLeft)
{
    constexpr double kGlyphGap = 0.5; // the glyphs of a word touch; a blank is wider
    std::vector<std::vector<std::string>> read;
    for (std::vector<Word>& line : PdfLines(pdf)) {
        std::sort(line.begin(), line.end(), [](const Word& a, const Word& b) { return a.xMin < b.xMin; });
        // Right-to-left glyphs that touch make one word, the rightmost first.
        std::vector<Word> words;
        for (const Word& w : line) {
            if (!words.empty() && RightToLeftWord(w.text) && RightToLeftWord(words.back().text) &&
                w.xMin - words.back().xMax < kGlyphGap) {
                words.back().text = w.text + words.back().text;
                words.back().xMax = w.xMax;
            } else {
                words.push_back(w);
            }
        }
        std::vector<std::vector<std::string>> runs;
        bool runRightToLeft = false;
        for (const Word& w : words) {
            const std::string text = AsCopied(w.text);
            if (place.count(text) == 0) {
                continue;
            }
            if (runs.empty() || RightToLeftWord(text) != runRightToLeft) {
                runs.emplace_back();
                runRightToLeft = RightToLeftWord(text);
            }
            // A right-to-left run is read from its rightmost word.
            std::vector<std::string>& run = runs.back();
            run.insert(runRightToLeft ? run.begin() : run.end(), text);
        }
        if (rightToLeft) {
            std::reverse(runs.begin(), runs.end());
        }
        read.emplace_back();
        for (const std::vector<std::string>& run : runs) {
            read.back().insert(read.back().end(), run.begin(), run.end());
        }
    }
    return read;
}

TEST_F(PrintedRightToLeft, EveryLineOfAFreeTextSplitAfterItsFirstLinesReadsInTheMessagesOrder)
{
    // A free text of more than six lines after its section's title is printed as a head of three
    // lines and a rest that continues it; the rest begins in the other direction than the text.
    // No word stands twice in a text.
    std::size_t next = 0;
    const auto arabic = [&next](std::size_t n) { return ArabicLine(next, n); };
    struct Shape
    {
        const char* name;
        std::vector<std::string> lines;
    };
    const std::vector<Shape> shapes = {
        {"an Arabic paragraph naming ships in English",
         {arabic(8), arabic(8), arabic(8), "HMS ALBION AND FS LANGUEDOC WAIT AT ANCHOR " + arabic(4),
          arabic(8), arabic(6) + " BULWARK", arabic(8), arabic(5)}},
        {"an English paragraph with an Arabic phrase",
         {"ALL UNITS SEND THEIR DAILY", "RETURNS BY 0800Z UNTIL", "NOTICE FROM THIS HEADQUARTERS",
          arabic(4) + " MEANS THE HARBOUR IS CLOSED", "TO MERCHANT TRAFFIC WHILE", "ESCORTS ASSEMBLE OFF",
          "BREAKWATER AT FIRST", "LIGHT TOMORROW"}},
        {"alternating Arabic and English lines",
         {arabic(7), "LIAISON OFFICERS MEET IN ROOM B-12", arabic(7), "ON THE THIRD FLOOR DAILY AT NOON",
          arabic(7), "BRING SIGNAL LOGS AND CHARTS", arabic(7), "FOR WEEKLY REVIEW"}},
        {"an English greeting followed by Arabic",
         {"GOOD MORNING ALL STATIONS", "THIS IS THE DUTY OFFICER", "MESSAGE FOLLOWS", arabic(8), arabic(8),
          arabic(8), arabic(8), arabic(6)}},
        {"numbers with hyphens in Arabic and Hebrew lines",
         {arabic(3) + " 555-0147 " + arabic(2), arabic(2) + " 12-14 " + arabic(2),
          arabic(2) + " 2026-03-18 " + arabic(2), arabic(2) + " +971-2-555-0147 " + arabic(2),
          "\u05D4\u05D8\u05DC\u05E4\u05D5\u05DF 03-555-0199 \u05DC\u05D7\u05D9\u05E8\u05D5\u05DD",
          "\u05DE\u05D4\u05D9\u05E8\u05D5\u05EA 16-18 \u05E7\u05E9\u05E8",
          "\u05D4\u05EA\u05D0\u05E8\u05D9\u05DA 2026-04-19 \u05DC\u05D3\u05D5\u05D7", arabic(4)}},
        {"Arabic lines naming a circuit and ships in English between English lines",
         {arabic(6) + " CIRCUIT 7 " + arabic(6), "ALL SHIPS USE THIS", arabic(8),
          arabic(6) + " LINE 2 " + arabic(6), "TASK GROUP REPORTS",
          arabic(4) + " FFG HALCYON " + arabic(1) + " DDG MERIDIAN", "EVERY WATCH", arabic(8)}},
    };
    for (const Shape& shape : shapes) {
        std::string text;
        for (const std::string& line : shape.lines) {
            text += (text.empty() ? "" : "\n") + line;
        }
        const std::string genadmin =
            "MSGID/GENADMIN/APP-11(D)/1/CTF 471/0012/MAR//\nSUBJ/FUEL STATE REPORTING//\n"
            "GENTEXT/ADMIN DETAILS/" +
            text + "//\n";
        Load(genadmin);
        ASSERT_FALSE(PrintCurrent(shape.name, {"FUEL STATE REPORTING"}).empty()) << shape.name;
        // Where each word stands in the text.
        std::map<std::string, std::size_t> place;
        std::istringstream words(text);
        for (std::string w; words >> w;) {
            place.emplace(w, place.size());
        }
        // Each line of the PDF, its words read where their boxes stand, holds the text's words in the
        // text's order.
        std::set<std::string> shown;
        for (const std::vector<std::string>& line : LinesAsRead(Pdf(), place, RightToLeftWord(text))) {
            std::vector<std::size_t> order;
            std::string read;
            for (const std::string& w : line) {
                order.push_back(place.at(w));
                shown.insert(w);
                read += " " + w;
            }
            EXPECT_TRUE(std::is_sorted(order.begin(), order.end()))
                << shape.name << ": a line of the PDF reads out of the text's order:" << read;
        }
        for (const auto& [w, at] : place) {
            EXPECT_EQ(shown.count(w), 1U) << shape.name << ": \"" << w << "\" is not a word of the PDF";
        }
        // Each line of the copied text (poppler puts a line's right-to-left runs in reading order)
        // holds the text's words in the text's order.
        std::set<std::string> found;
        std::istringstream lines(CopiedText(Pdf()));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::size_t> order;
            std::istringstream tokens(line);
            for (std::string w; tokens >> w;) {
                const auto at = place.find(w);
                if (at != place.end()) {
                    order.push_back(at->second);
                    found.insert(w);
                }
            }
            EXPECT_TRUE(std::is_sorted(order.begin(), order.end()))
                << shape.name << ": words out of the text's order on the line \"" << line << "\"";
        }
        EXPECT_EQ(found.size(), place.size()) << shape.name << ": words of the text are missing";
        // The layout adds no character to the text layer: no reader finds a zero-width space.
        for (const auto& [reader, read] : {std::pair<const char*, std::string>{"poppler", PopplerText(Pdf())},
                                           std::pair<const char*, std::string>{"mupdf", MupdfText()}}) {
            EXPECT_EQ(read.find("\u200B"), std::string::npos)
                << shape.name << ": " << reader << " reads a U+200B";
        }
    }
}

TEST_F(PrintedRightToLeft, AGroupedNumberAnIdentifierOrAPathWithPunctuationJoinedToItKeepsItsOrder)
{
    // A number written in groups, an identifier of digits and letters or a path with a sign joined to
    // it in right-to-left text: its groups and separators read in the message's order in both readers,
    // and a full stop or comma joined to it stays the sentence's (at the line's left end, as mupdf
    // reads the sheet from left to right).
    struct Case
    {
        std::string line;
        std::string token;       // in mupdf's text as the message holds it
        std::string leftToRight; // in mupdf's text: the token with its signs as the sheet shows them
        std::string poppler;     // in poppler's: where it places the separators at a run's end itself,
                                 // the path without them
    };
    const std::vector<Case> cases = {
        {"يبدأ التمرين في 2026-03-18.", "2026-03-18", ".2026-03-18 في", ""},
        {"رقم الهاتف 555-0147، والرقم", "555-0147", "والرقم ،555-0147 الهاتف", ""},
        {"والرقم البديل 555-0148.", "555-0148", ".555-0148 البديل", ""},
        {"الموعد النهائي (2026-03-20) لجميع الوحدات.", "2026-03-20", "(2026-03-20)", ""},
        {"تاريخ الشروع: 2026-03-19!", "2026-03-19", "!2026-03-19 :الشروع", ""},
        {"اتصل على «+971-2-555-0147» فوراً؛ أو 555-0149؛", "+971-2-555-0147", "؛555-0149 أو", ""},
        {"هل الموعد 2026-03-22؟", "2026-03-22", "؟2026-03-22 الموعد", ""},
        {"أو بعده 2026-03-23? وذلك", "2026-03-23", "وذلك ?2026-03-23 بعده", ""},
        {"الرقم 555-0151; أو", "555-0151", "أو ;555-0151 الرقم", ""},
        {"الرقم الثاني 555-0152: أو", "555-0152", "أو :555-0152 الثاني", ""},
        {"الرقم الثالث 555-0153, أو", "555-0153", "أو ,555-0153 الثالث", ""},
        {"\u05DE\u05E1\u05E4\u05E8 \u05D4\u05D8\u05DC\u05E4\u05D5\u05DF \u05D4\u05D5\u05D0 555-0150.",
         "555-0150", ".555-0150 \u05D4\u05D5\u05D0", ""},
        {"عنوان الخادم: \\\\hq-fs-01\\nl26\\ops\\ والمجلد", "\\\\hq-fs-01\\nl26\\ops\\",
         "والمجلد \\\\hq-fs-01\\nl26\\ops\\ :الخادم", ""},
        {"والمجلد الاحتياطي C:\\NL26\\BACKUP\\2026-03\\.", "C:\\NL26\\BACKUP\\2026-03\\",
         ".C:\\NL26\\BACKUP\\2026-03\\ الاحتياطي", "C:\\NL26\\BACKUP\\2026-03"},
        {"والسجل في C:\\NL26\\LOGS\\.", "C:\\NL26\\LOGS\\", ".C:\\NL26\\LOGS\\ في", "C:\\NL26\\LOGS"},
        {"الملف في /srv/joc/v3.2/contacts.csv (الإصدار 3.2).", "/srv/joc/v3.2/contacts.csv",
         "/srv/joc/v3.2/contacts.csv في", ""},
        // Relative and home paths keep the dots or tilde before their first separator.
        {"شغلوا ./run.sh ثم", "./run.sh", "ثم ./run.sh شغلوا", ""},
        {"راجعوا ../logs/ والمجلد", "../logs/", "والمجلد ../logs/ راجعوا", ""},
        {"والمجلد ~/plans/2026/.", "~/plans/2026/", ".~/plans/2026/ والمجلد", "~/plans/2026"},
        // A number joined to its label by a sign, and groups joined by other signs than a hyphen.
        {"الهاتف:555-0154 فقط", "555-0154", "", ""},
        {"والتاريخ:2026-03-24 فقط", "2026-03-24", "", ""},
        {"من 18:30-19:45 يومياً", "18:30-19:45", "يومياً 18:30-19:45 من", ""},
        {"بين 12.5-13.5 كيلومتر", "12.5-13.5", "كيلومتر 12.5-13.5 بين", ""},
        {"من 1,250-1,500 لتر", "1,250-1,500", "لتر 1,250-1,500 من", ""},
        {"بسرعة 20\u201325 عقدة", "20\u201325", "عقدة 20\u201325 بسرعة", ""},
        // Identifiers that begin with digits and hold a Latin letter.
        {"غرفة 3-B هنا", "3-B", "هنا 3-B غرفة", ""},
        {"الجناح 12-A هنا", "12-A", "هنا 12-A الجناح", ""},
        {"الرصيف 4/B", "4/B", "4/B الرصيف", ""},
        {"\u05D7\u05D3\u05E8 5-C", "5-C", "5-C \u05D7\u05D3\u05E8", ""},
        {"(غرفة 7-D)", "7-D", "", ""},
    };
    std::string text;
    for (const Case& c : cases) {
        text += (text.empty() ? "" : "\n") + c.line;
    }
    Load(
        "MSGID/GENADMIN/APP-11(D)/1/CTF 471/0012/MAR//\nSUBJ/FUEL STATE REPORTING//\nGENTEXT/ADMIN DETAILS/" +
        text + "//\n");
    ASSERT_FALSE(PrintCurrent("grouped numbers and paths", {"FUEL STATE REPORTING"}).empty());
    const std::string poppler = CopiedText(Pdf());
    for (const Case& c : cases) {
        const std::string& popplerToken = c.poppler.empty() ? c.token : c.poppler;
        EXPECT_NE(poppler.find(popplerToken), std::string::npos) << c.line << "\npoppler:\n" << poppler;
        EXPECT_NE(MupdfText().find(c.token), std::string::npos) << c.line << "\nmupdf:\n" << MupdfText();
        if (!c.leftToRight.empty()) {
            EXPECT_NE(MupdfText().find(c.leftToRight), std::string::npos) << c.line << "\nmupdf:\n"
                                                                          << MupdfText();
        }
    }
    // A path ending in its separator in a table cell of right-to-left text.
    Load("MSGID/OPTASK COMMS/APP-11(C)/CHANGE01/CTG 471.1/0217/MAR//\n"
         "COMPLAN/DELTA/CTF 471 COMMS DIRECTIVE/1/2/3//\n"
         "FREQPLAN/LINE 1/TASK GROUP COMMON/A/243.000/A3E/Y//\n"
         "CCTASGN/FFG 232/1/171800ZMAR2026/ترسل نسخة من السجل إلى C:\\NL26\\FFG232\\LOGS\\ قبل 1800Z.//\n");
    ASSERT_FALSE(PrintCurrent("a path in a cell", {}).empty());
    const std::string path = "C:\\NL26\\FFG232\\LOGS\\";
    EXPECT_NE(CopiedText(Pdf()).find(path + " "), std::string::npos) << CopiedText(Pdf());
    EXPECT_NE(MupdfText().find("قبل " + path + " إلى"), std::string::npos) << MupdfText();
}

TEST_F(PrintedRightToLeft, ALongWordWithNonJoinersEndsAtTheEdgeOfItsBox)
{
    // Persian words of more than sixteen characters whose parts stand apart by non-joiners, in lines
    // of their own beside Arabic words without them: every line of the right-to-left text ends at
    // the box's right edge, none reaching past it, none drawn over another.
    const std::vector<std::string> lines = {
        "گزارش‌های‌پشتیبانی‌منطقه‌ای",
        "هماهنگی‌کنندگان‌عملیات‌مشترک‌منطقه‌ای سه‌شنبه",
        "والمستودعات الاستراتيجية",
    };
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "\n") + line;
    }
    Load(
        "MSGID/GENADMIN/APP-11(D)/1/CTF 471/0012/MAR//\nSUBJ/FUEL STATE REPORTING//\nGENTEXT/ADMIN DETAILS/" +
        text + "//\n");
    const std::vector<Sheet> sheets = PrintCurrent("words with non-joiners", {"FUEL STATE REPORTING"});
    ASSERT_EQ(sheets.size(), 1U);
    for (const std::string& pair : Overlapping(sheets)) {
        ADD_FAILURE() << "drawn over each other: " << pair;
    }
    // The right end of each line of right-to-left words.
    std::map<long, double> ends;
    for (const Word& w : sheets[0].words) {
        if (!RightToLeftWords(w.text).empty()) {
            double& end = ends[std::lround(w.yMin)];
            end = std::max(end, w.xMax);
        }
    }
    ASSERT_EQ(ends.size(), lines.size());
    for (const auto& [top, end] : ends) {
        EXPECT_NEAR(end, ends.rbegin()->second, 1.0) << "the line at " << top;
    }
}

TEST_F(PrintedRightToLeft, AnIdentifierOfDigitsWithLettersKeepsItsOrderInALeftToRightParagraph)
{
    // Digits written straight before Latin letters after right-to-left words, in a text that begins
    // left to right: the algorithm alone sets the digits with the right-to-left words before them and
    // the letters after those, and a break can fall between them.
    const std::vector<std::string> tokens = {"4B", "12A", "0800Z",
                                             "0F9A8E7C6D5E3F2A1B0C9D8E7F6A5B4C3D2E1F0A9B8C7D6E5F"};
    const std::string text = "UNIT الرصيف 4B هنا\n"
                             "ROOM חדר 12A כאן\n"
                             "TIME الساعة 0800Z هنا\n"
                             "HASH قيمة التجزئة 0F9A8E7C6D5E3F2A1B0C9D8E7F6A5B4C3D2E1F0A9B8C7D6E5F انتهى.";
    Load(
        "MSGID/GENADMIN/APP-11(D)/1/CTF 471/0012/MAR//\nSUBJ/FUEL STATE REPORTING//\nGENTEXT/ADMIN DETAILS/" +
        text + "//\n");
    ASSERT_FALSE(PrintCurrent("identifiers of digits and letters", {"FUEL STATE REPORTING"}).empty());
    const std::string poppler = CopiedText(Pdf());
    for (const std::string& token : tokens) {
        EXPECT_NE(poppler.find(token), std::string::npos) << token << "\npoppler:\n" << poppler;
        EXPECT_NE(MupdfText().find(token), std::string::npos) << token << "\nmupdf:\n" << MupdfText();
    }
}

TEST_F(PrintedRightToLeft, ARightToLeftWordJoinedByAHyphenOrQuotationMarkCopiesAsOneWord)
{
    // Hebrew acronyms with an ASCII quotation mark for the gershayim, a geresh written as an
    // apostrophe, words joined by a hyphen: in a free text and in table cells, on a sheet mostly of
    // right-to-left text (poppler takes a hyphen for a sign of numbers and, on a sheet mostly of Latin
    // text, copies the parts of such a word last first, as it copies the runs of a right-to-left line).
    const std::vector<std::string> words = {"\u05E6\u05D4\"\u05DC",
                                            "\u05D0\u05E8\u05D4\"\u05D1",
                                            "\u05D2'\u05D9\u05E8\u05E4\u05D4",
                                            "\u05DE\u05D2\u05D4-\u05D4\u05E8\u05E5",
                                            "\u0634\u0645\u0627\u0644-\u0634\u0631\u0642",
                                            "\u062F\u0627\u0631-\u0627\u0644\u0633\u0644\u0627\u0645"};
    std::size_t next = 0;
    std::string text = ArabicLine(next, 150);
    for (const std::string& word : words) {
        text += " " + ArabicLine(next, 2) + " " + word;
    }
    std::string opgen = SampleText("opgen-valid.txt");
    const std::string situation = "SURFACE GROUP ASSEMBLES WEST OF POINT KESTREL FROM 171200Z.";
    opgen.replace(opgen.find(situation), situation.size(), text);
    opgen.replace(opgen.find("UNIT/FFG HALCYON"), 16, "UNIT/" + words[0] + " " + words[3]);
    opgen.replace(opgen.find("UNIT/FFG MERIDIAN"), 17, "UNIT/" + words[1] + " " + words[4]);
    Load(opgen);
    ASSERT_FALSE(PrintCurrent("joined words", {}).empty());
    const std::map<std::string, int> inCells = {{words[0], 1}, {words[1], 1}, {words[3], 1}, {words[4], 1}};
    for (const auto& [reader, read] : {std::pair<const char*, std::string>{"poppler", PopplerText(Pdf())},
                                       std::pair<const char*, std::string>{"mupdf", MupdfText()}}) {
        std::map<std::string, int> copied;
        std::istringstream tokens(WithoutControlsInsideWords(read));
        for (std::string token; tokens >> token;) {
            ++copied[token];
        }
        for (const std::string& word : words) {
            const auto cells = inCells.find(word);
            EXPECT_EQ(copied[word], 1 + (cells == inCells.end() ? 0 : cells->second))
                << "\"" << word << "\" in " << reader << "'s text:\n"
                << read;
        }
    }
}

TEST_F(PrintedRightToLeft, ADirectionControlLeftOpenAtTheEndOfAValueChangesNothingAfterIt)
{
    // An override or embedding that nothing closes in its line would print the rest of the value
    // mirrored or reordered; closed ones print as the message has them (a closed override mirrors).
    struct Case
    {
        const char* what;
        std::string value;
        std::string copied; // as poppler reads it, blanks made single
    };
    const std::vector<Case> cases = {
        {"a right-to-left override never closed", "LT CDR \u202EUNCLOSED OVERRIDE",
         "LT CDR UNCLOSED OVERRIDE"},
        {"a right-to-left embedding never closed", "\u202BSIGNAL LOGS, CHARTS.", "SIGNAL LOGS, CHARTS."},
        {"a left-to-right override before Arabic words", "شكرا \u202Dالسفينة وصلت", "شكرا السفينة وصلت"},
        {"a closed override", "DELTA \u202EECHO\u202C FOXTROT", "DELTA OHCE FOXTROT"},
    };
    const auto copied = [this] {
        std::string text = std::regex_replace(CopiedText(Pdf()), std::regex("\\s+"), " ");
        return " " + text + " ";
    };
    for (const Case& c : cases) {
        // A field, a free text and a table cell.
        std::string genadmin = SampleText("genadmin-d-valid.txt");
        genadmin.replace(genadmin.find("FUEL STATE REPORTING"), 20, c.value);
        genadmin += "GENTEXT/REMARKS/" + c.value + "//\n";
        Load(genadmin);
        ASSERT_FALSE(PrintCurrent(c.what, {}).empty());
        std::string text = copied();
        std::size_t shown = 0;
        for (std::size_t at = text.find(" " + c.copied + " "); at != std::string::npos;
             at = text.find(" " + c.copied + " ", at + 1)) {
            ++shown;
        }
        EXPECT_EQ(shown, 2U) << c.what << ":" << text;

        std::string opgen = SampleText("opgen-valid.txt");
        opgen.replace(opgen.find("UNIT/FFG HALCYON"), 16, "UNIT/" + c.value);
        Load(opgen);
        ASSERT_FALSE(PrintCurrent(c.what, {"MERIDIAN"}).empty());
        text = copied();
        EXPECT_NE(text.find(" " + c.copied + " "), std::string::npos) << c.what << " in a cell:" << text;
    }
}

} // namespace
