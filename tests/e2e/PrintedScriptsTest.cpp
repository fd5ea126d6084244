// Every script on the printed sheet, read back from the PDF: right-to-left paragraphs and cells wrap
// inside their boxes with every word on a sheet, in their own order; Devanagari, Thai and emoji are
// drawn from fonts that have them and stay in the text layer; the header band breaks only between
// words; a long word is drawn as one wherever it fits, and breaks only where no shaping joins; a
// diagram box is as wide as the glyphs of the name it holds, whatever its script.
#include "tests/e2e/PrintedSheets.h"

#include <unicode/uchar.h>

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

// A run of glyphs as mupdf traces it: its font, its text and its glyphs from left to right.
struct GlyphRun
{
    std::string font;
    std::string text;
    std::vector<int> glyphs;
};

std::vector<GlyphRun> GlyphRuns(const std::filesystem::path& pdf)
{
    const Platform::ChildOutcome traced = Platform::RunProgram(
        {{"/usr/bin/mutool", "trace", pdf.string()}, std::nullopt, true}, std::chrono::seconds(60));
    EXPECT_TRUE(traced.Succeeded()) << traced.errors;
    static const std::regex span(R"re(<span font="([^"]*)"[^>]*>)re");
    // A glyph that stands for more than one character is followed by the others without a glyph.
    static const std::regex glyph(R"re(<g unicode="([^"]*)"(?: glyph="(\d+)")?)re");
    std::vector<GlyphRun> runs;
    std::istringstream lines(traced.output);
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, m, span)) {
            runs.push_back({m[1], "", {}});
        } else if (!runs.empty() && std::regex_search(line, m, glyph)) {
            runs.back().text += Unescaped(m[1]);
            if (m[2].matched) {
                runs.back().glyphs.push_back(std::stoi(m[2]));
            }
        }
    }
    return runs;
}

// How a print's glyphs lie against the clips they are drawn in (boxes that hide what overflows them):
// the glyphs whose advance or ink reaches past the left or right edge of the innermost clip around
// them, and how many glyphs are drawn in a clip narrower than half the sheet (a box), in points.
struct GlyphsInBoxes
{
    std::vector<std::string> cut;
    std::size_t inBoxes = 0;
};

GlyphsInBoxes GlyphsAgainstTheirClips(const std::filesystem::path& pdf, double sheetWidth)
{
    const Platform::ChildOutcome traced = Platform::RunProgram(
        {{"/usr/bin/mutool", "trace", pdf.string()}, std::nullopt, true}, std::chrono::seconds(60));
    EXPECT_TRUE(traced.Succeeded()) << traced.errors;
    static const std::regex transform(
        R"re(transform="([-0-9.e]+) [-0-9.e]+ [-0-9.e]+ [-0-9.e]+ ([-0-9.e]+) )re");
    static const std::regex point(R"re( x[0-9]?="([-0-9.e]+)")re");
    static const std::regex size(R"re(trm="([-0-9.e]+) )re");
    static const std::regex glyph(R"re(<g unicode="([^"]*)"[^>]* x="([-0-9.e]+)"[^>]* adv="([-0-9.e]+)")re");
    // A clip's left and right edges on the sheet (in points); a glyph drawn as a path has a clip of
    // its own that takes in all its design space.
    struct Clip
    {
        double left = -1e9;
        double right = 1e9;
        bool glyph = false;
    };
    std::vector<Clip> clips;
    GlyphsInBoxes result;
    double scale = 1;
    double shift = 0;
    double fontSize = 0;
    std::vector<double> xs;
    const auto check = [&](const std::string& what, double from, double to) {
        const auto box = std::find_if(clips.rbegin(), clips.rend(), [](const Clip& c) { return !c.glyph; });
        if (box == clips.rend()) {
            return;
        }
        constexpr double kTolerance = 0.5; // points
        const double left = std::min(from, to) * scale + shift;
        const double right = std::max(from, to) * scale + shift;
        if (left < box->left - kTolerance || right > box->right + kTolerance) {
            result.cut.push_back(what + " at " + std::to_string(left) + " to " + std::to_string(right) +
                                 " pt, its box from " + std::to_string(box->left) + " to " +
                                 std::to_string(box->right));
        }
        result.inBoxes += box->right - box->left < sheetWidth / 2 ? 1 : 0;
    };
    std::istringstream lines(traced.output);
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        const bool opens = line.find("<clip_") != std::string::npos;
        if (opens || line.find("<fill_path") != std::string::npos ||
            line.find("<fill_text") != std::string::npos) {
            xs.clear();
            if (std::regex_search(line, m, transform)) {
                scale = std::stod(m[1]);
                shift = std::stod(m[2]);
            }
            if (opens && line.find("<clip_path") == std::string::npos) {
                clips.emplace_back(); // a clip of text, a stroke or an image: no edge checked
            }
        } else if (line.find("<pop_clip") != std::string::npos) {
            if (clips.empty()) {
                ADD_FAILURE() << "a clip popped that was never pushed";
                return result;
            }
            clips.pop_back();
        } else if (line.find("</clip_path>") != std::string::npos) {
            Clip clip;
            if (!xs.empty()) {
                const auto [least, most] = std::minmax_element(xs.begin(), xs.end());
                clip = {std::min(*least, *most) * scale + shift, std::max(*least, *most) * scale + shift,
                        *least <= -32768};
            }
            clips.push_back(clip);
        } else if (line.find("</fill_path>") != std::string::npos) {
            if (!xs.empty() && !clips.empty() && clips.back().glyph) {
                const auto [least, most] = std::minmax_element(xs.begin(), xs.end());
                check("a glyph drawn as a path", *least, *most);
            }
        } else if (std::regex_search(line, m, size)) {
            fontSize = std::stod(m[1]);
        } else if (std::regex_search(line, m, glyph)) {
            const double x = std::stod(m[2]);
            if (m[1] != " ") {
                check("\"" + Unescaped(m[1]) + "\"", x, x + std::stod(m[3]) * fontSize);
            }
        } else {
            for (auto it = std::sregex_iterator(line.begin(), line.end(), point);
                 it != std::sregex_iterator(); ++it) {
                xs.push_back(std::stod((*it)[1]));
            }
        }
    }
    return result;
}

bool HoldsRightToLeft(const std::string& text)
{
    const icu::UnicodeString wide = icu::UnicodeString::fromUTF8(text);
    for (int32_t i = 0; i < wide.length(); i = wide.moveIndex32(i, 1)) {
        const UCharDirection direction = u_charDirection(wide.char32At(i));
        if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC) {
            return true;
        }
    }
    return false;
}

// The glyphs of a run in the order of its text: a right-to-left run's from right to left.
std::vector<int> InTextOrder(const GlyphRun& run)
{
    return HoldsRightToLeft(run.text) ? std::vector<int>(run.glyphs.rbegin(), run.glyphs.rend()) : run.glyphs;
}

// A place where a word is drawn: its glyphs in the order of its text, and the lines it takes.
struct Drawn
{
    std::vector<int> glyphs;
    std::size_t lines = 0;
};

// Each place where the word is drawn: runs that follow each other and together hold its text.
std::vector<Drawn> DrawnAs(const std::vector<GlyphRun>& runs, const std::string& word)
{
    std::vector<Drawn> places;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        std::string text;
        Drawn drawn;
        for (std::size_t j = k; j < runs.size() && !runs[j].text.empty() &&
                                word.compare(text.size(), runs[j].text.size(), runs[j].text) == 0;
             ++j) {
            text += runs[j].text;
            const std::vector<int> line = InTextOrder(runs[j]);
            drawn.glyphs.insert(drawn.glyphs.end(), line.begin(), line.end());
            ++drawn.lines;
            if (text == word) {
                places.push_back(drawn);
                k = j;
                break;
            }
        }
    }
    return places;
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

TEST_F(PrintedScripts, DiagramBoxesAreAsWideAsTheNamesOfEveryScriptTheyHold)
{
    // Glyphs of these scripts are wider than Latin letters; a box too narrow hides a name's end. Each
    // name in a diagram of its own, so that no other line sets its box's width.
    const std::vector<std::string> names = {
        "ஐஎன்எஸ்சென்னைக்கப்பல்",  "ഐഎൻഎസ്വിക്രാന്ത്",   "ශ්‍රීලංකානාවිකහමුදාව",
        "বাংলাদেশনৌবাহিনী", "भारतीयनौसेनापोत", "เรือหลวงจักรีนฤเบศร",
        "កងទ័ពជើងទឹកកម្ពុជា",
    };
    std::string message = "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471/0042/MAR//\n";
    for (std::size_t k = 0; k < names.size(); ++k) {
        message += "TASKORG/TF " + std::to_string(k + 1) + "/FORCE/CTF 1/" + names[k] + "//\n";
    }
    Load(message);
    const std::vector<Sheet> sheets = PrintCurrent("opgen", AsciiValues(message));
    ASSERT_FALSE(sheets.empty());
    const GlyphsInBoxes glyphs = GlyphsAgainstTheirClips(Pdf(), sheets.front().width);
    EXPECT_GT(glyphs.inBoxes, names.size()) << "no diagram drawn";
    for (const std::string& cut : glyphs.cut) {
        ADD_FAILURE() << cut;
    }
}

TEST_F(PrintedScripts, ALongWordIsDrawnWholeWhereItFitsAndBreaksOnlyWhereNoShapingJoins)
{
    // Each word is drawn as its parts are drawn as words of their own (between two parts no letter
    // joins the next, no cluster or conjunct is cut), in a table cell and in a free text that holds
    // right-to-left text: on one line where it fits (also where it comes to the end of a line), over
    // lines where it cannot.
    const std::string arabic = "وزارةالدفاعوالمست";
    const std::string unit = "وزارةالدفاعو";
    const std::string hindi = "प्रधानमंत्रीकार्यालय";
    const struct
    {
        std::string word;
        std::vector<std::string> parts;
        std::size_t times = 1; // the word in a row, whole
    } words[] = {
        {arabic, {unit, "المست"}},
        {"مُحَمَّدٌالْقَائِدُالْعَامُّ", {"مُحَمَّدٌ", "الْقَائِدُ", "الْعَامُّ"}},
        {hindi, {"प्रधानमंत्री", "कार्यालय"}},
        {"স্বাস্থ্যকর্মকর্তা", {"স্বাস্থ্য", "কর্মকর্তা"}},
        {unit, {unit}, 24},
        {hindi, {"प्रधानमंत्री", "कार्यालय"}, 12},
    };
    std::string opgen = SampleText("opgen-valid.txt");
    std::string units;
    // The 17 letters again and again in one line, so that some come to its end.
    std::string freeText = "نص";
    for (int n = 0; n < 24; ++n) {
        freeText += " " + arabic;
    }
    std::set<std::string> parts;
    for (const auto& w : words) {
        std::string word;
        for (std::size_t n = 0; n < w.times; ++n) {
            word += w.word;
        }
        units += "UNIT/" + word + "/FFG//\nPOSIT/5412N00315W//\n";
        freeText += "\nنص " + word;
        parts.insert(w.parts.begin(), w.parts.end());
    }
    for (const std::string& part : parts) {
        units += "UNIT/" + part + "/FFG//\nPOSIT/5412N00315W//\n";
        freeText += "\nنص " + part;
    }
    // Two Devanagari words run together (18 characters) in a cell, after ever more short words, so that
    // some come to the end of a line.
    const std::string twice = hindi + hindi;
    std::string line = "नगर";
    for (int n = 1; n <= 12; ++n) {
        for (int k = 0; k < n; ++k) {
            line += " नगर";
        }
        line += " " + twice;
    }
    units += "UNIT/" + line + "/FFG//\nPOSIT/5412N00315W//\n";
    opgen.replace(opgen.find("UNIT/FFG HALCYON"), 0, units);
    const std::string situation = "SURFACE GROUP ASSEMBLES WEST OF POINT KESTREL FROM 171200Z.";
    opgen.replace(opgen.find(situation), situation.size(), freeText);
    Load(opgen);
    ASSERT_FALSE(PrintCurrent("opgen", AsciiValues(opgen)).empty());
    const std::vector<GlyphRun> runs = GlyphRuns(Pdf());
    for (const auto& w : words) {
        std::string word;
        std::vector<int> glyphs;
        for (std::size_t n = 0; n < w.times; ++n) {
            word += w.word;
            for (const std::string& part : w.parts) {
                const std::vector<Drawn> drawn = DrawnAs(runs, part);
                ASSERT_FALSE(drawn.empty()) << part << " is not drawn as a word of its own";
                glyphs.insert(glyphs.end(), drawn.front().glyphs.begin(), drawn.front().glyphs.end());
            }
        }
        const std::vector<Drawn> places = DrawnAs(runs, word);
        EXPECT_EQ(places.size(), w.times > 1 || word != arabic ? 2U : 26U)
            << word << " is not drawn in its cell and its free text";
        for (const Drawn& drawn : places) {
            EXPECT_EQ(drawn.glyphs, glyphs) << word << " is not drawn as its parts are";
            EXPECT_EQ(drawn.lines > 1, w.times > 1) << word << " is drawn on " << drawn.lines << " lines";
        }
    }
    const std::vector<Drawn> ends = DrawnAs(runs, twice);
    EXPECT_EQ(ends.size(), 12U);
    for (const Drawn& drawn : ends) {
        EXPECT_EQ(drawn.lines, 1U) << "a word that fits its cell is broken at the end of a line";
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
