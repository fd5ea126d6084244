// Generated words of every script the installed fonts cover, with combining marks, conjuncts,
// joiners, emoji sequences, and digits and Latin letters joined by signs, from one to forty
// characters, printed in every place a value can stand (free text, table cell, diagram box, plan
// title, circuit title, header band): each copies whole from both readers (poppler and mupdf), and
// a word that fits its box is never broken over lines. The places' lengths and counts come from the
// definitions; the words from a fixed seed, many to a message, so that a few prints hold them all.
#include "tests/e2e/MessageGenerator.h"
#include "tests/e2e/PrintedSheets.h"
#include "tests/e2e/SeededDraw.h"

#include <iterator>
#include <set>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace {

using namespace E2e;

// A script's words: drawn from its units (a letter with its marks, a conjunct, a syllable, an emoji
// sequence: what stays together), some of one character each, and signs that may join two units
// (never first, last or twice in a row).
struct Script
{
    const char* name;
    std::vector<std::string> units;
    std::vector<std::string> joiners;
};

// The scripts, each with its units and joining signs.
const std::vector<Script>& Scripts()
{
    static const std::vector<Script> scripts = {
        {"Latin with marks",
         {"A", "K", "Q", "z", "\u00C9", "\u00D1", "E\u0301", "O\u0308", "a\u0323\u0302", "\u1EC7"},
         {}},
        {"Greek", {"\u0391", "\u0392", "\u03BB", "\u03CE", "\u03CA", "\u1F00"}, {}},
        {"Cyrillic", {"\u0414", "\u0416", "\u042B", "\u0439", "\u0451", "\u0449"}, {}},
        {"Armenian", {"\u0531", "\u0532", "\u0584", "\u0587"}, {}},
        {"Georgian", {"\u10D0", "\u10D1", "\u10D2", "\u10E8"}, {}},
        {"Arabic with vowels",
         {"\u0628", "\u062A", "\u0633", "\u0634", "\u0639", "\u0644", "\u0645", "\u0646", "\u0647", "\u0629",
          "\u0644\u0627", "\u0628\u064E", "\u0633\u0651\u0650", "\u0645\u064F", "\u0621\u064C"},
         {}},
        {"Arabic joined by hyphens",
         {"\u0634", "\u0645", "\u0627", "\u0644", "\u0631", "\u0642", "\u062C"},
         {"-"}},
        {"Persian with non-joiners",
         {"\u067E", "\u0686", "\u0698", "\u06AF", "\u06A9", "\u06CC", "\u0645\u06CC\u200C\u0634"},
         {}},
        {"Urdu", {"\u0679", "\u0688", "\u0691", "\u06BA", "\u06C1", "\u06BE", "\u06D2"}, {}},
        {"Hebrew with points",
         {"\u05D0", "\u05D1", "\u05D2", "\u05E9", "\u05DC", "\u05DD", "\u05E9\u05B8\u05C1",
          "\u05DB\u05BC\u05B9", "\u05D4\u05B5"},
         {}},
        {"Hebrew joined by signs",
         {"\u05E6", "\u05D4", "\u05DC", "\u05D0", "\u05E8", "\u05D1", "\u05DE"},
         {"\"", "'", "-"}},
        {"Devanagari conjuncts",
         {"\u0915", "\u0916", "\u0915\u094D\u0937", "\u0924\u094D\u0930", "\u091C\u094D\u091E",
          "\u092A\u094D\u0930", "\u0915\u093F", "\u092E\u0947", "\u0937\u0902", "\u0930\u094D\u0915"},
         {}},
        {"Bengali",
         {"\u0995", "\u09B8", "\u09B8\u09CD\u09AC", "\u0995\u09CD\u09B7", "\u0995\u09CB", "\u09A8\u09CC"},
         {}},
        {"Tamil", {"\u0B95", "\u0BAA", "\u0B95\u0BC1", "\u0BAA\u0BCD", "\u0B9F\u0BC8", "\u0BB4"}, {}},
        {"Sinhala",
         {"\u0DC1", "\u0DBD", "\u0DC1\u0DCA\u200D\u0DBB\u0DD3", "\u0DBD\u0D82", "\u0D9A\u0DCF"},
         {}},
        {"Thai",
         {"\u0E01", "\u0E02", "\u0E19\u0E49\u0E33", "\u0E40\u0E23\u0E37\u0E2D", "\u0E17\u0E35\u0E48",
          "\u0E44"},
         {}},
        {"Khmer", {"\u1780", "\u1784", "\u1791\u17D0", "\u1796", "\u1787\u17BE", "\u179F\u17D2\u179A"}, {}},
        {"Ethiopic", {"\u1200", "\u1208", "\u12A0", "\u1218"}, {}},
        {"Chinese", {"\u8230", "\u961F", "\u957F", "\u9580", "\u6237", "\u98CE", "\U0002000B"}, {}},
        {"Japanese", {"\u306F", "\u30AB", "\u6771", "\u4EAC", "\u30FC", "\u30C3"}, {}},
        {"Korean", {"\uD55C", "\uAD6D", "\uD574", "\uAD70"}, {}},
        {"emoji sequences",
         {"\U0001F6A2", "\u2693", "\u2708\uFE0F", "\U0001F6F0\uFE0F", "\U0001F5FA\uFE0F", "\U0001F54A\uFE0F",
          "\U0001F469\u200D\U0001F692", "\U0001F468\u200D\u2708\uFE0F", "\U0001F44D\U0001F3FD",
          "1\uFE0F\u20E3"},
         {}},
        {"digits and Latin joined by signs",
         {"0", "1", "2", "3", "4", "5", "7", "9", "A", "B", "C", "D", "K", "X"},
         {"-", "/"}},
    };
    return scripts;
}

std::size_t Characters(const std::string& text)
{
    return static_cast<std::size_t>(icu::UnicodeString::fromUTF8(text).countChar32());
}

// A word of the script of at most that many characters (as many as its units let); in a field of a
// set, which a slash ends, with no slash.
std::string Word(SeededDraw& draw, const Script& script, std::size_t length, bool inSet)
{
    std::vector<std::string> joiners;
    std::copy_if(script.joiners.begin(), script.joiners.end(), std::back_inserter(joiners),
                 [inSet](const std::string& sign) { return !inSet || sign != "/"; });
    std::string word;
    std::size_t count = 0;
    bool afterJoiner = true;
    while (count < length) {
        if (!afterJoiner && !joiners.empty() && count + 2 <= length && draw.Chance(0.25)) {
            word += joiners[static_cast<std::size_t>(
                draw.Between(0, static_cast<std::int64_t>(joiners.size()) - 1))];
            ++count;
            afterJoiner = true;
            continue;
        }
        std::vector<const std::string*> fitting;
        for (const std::string& unit : script.units) {
            if (count + Characters(unit) <= length) {
                fitting.push_back(&unit);
            }
        }
        if (fitting.empty()) {
            break;
        }
        const std::string& unit = *fitting[static_cast<std::size_t>(
            draw.Between(0, static_cast<std::int64_t>(fitting.size()) - 1))];
        word += unit;
        count += Characters(unit);
        afterJoiner = false;
    }
    return word;
}

// A word placed on the sheet: its script, where it stands, how often the sheet shows it, and the
// longest word in characters that fits its box whatever its script.
struct Placed
{
    std::string word;
    const char* script;
    const char* place;
    int shown;
    std::size_t room;
};

// The words of one place: every script in turn, the lengths 1 to longest in a seeded order, so that
// each length and script comes up; distinct from every word drawn before.
class Words
{
public:
    explicit Words(std::uint64_t seed) : draw_(seed) {}

    // inSet: the place is a field of a set (not a free text, which alone may hold a slash).
    std::vector<Placed> For(const char* place, std::size_t count, std::size_t longest, int shown,
                            std::size_t room, bool inSet = true)
    {
        std::vector<std::size_t> lengths;
        while (lengths.size() < count) {
            std::vector<std::size_t> round;
            for (std::size_t n = 1; n <= longest; ++n) {
                round.push_back(n);
            }
            for (std::size_t i = round.size(); i > 1; --i) {
                std::swap(
                    round[i - 1],
                    round[static_cast<std::size_t>(draw_.Between(0, static_cast<std::int64_t>(i) - 1))]);
            }
            lengths.insert(lengths.end(), round.begin(), round.end());
        }
        std::vector<Placed> words;
        for (std::size_t k = 0; k < count; ++k) {
            const Script& script = Scripts()[next_++ % Scripts().size()];
            std::string word;
            for (int tries = 0; tries < 20 && (word.empty() || !drawn_.insert(word).second); ++tries) {
                word = Word(draw_, script, lengths[k], inSet);
            }
            words.push_back({word, script.name, place, shown, room});
        }
        return words;
    }

private:
    SeededDraw draw_;
    std::set<std::string> drawn_;
    std::size_t next_ = 0;
};

// Whether a character is of a right-to-left script.
bool RightToLeft(UChar32 c)
{
    const UCharDirection direction = u_charDirection(c);
    return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
}

// A reader's text as a user copies it: in normalisation form C, the direction controls poppler puts
// around a hyphen inside a right-to-left word left out, the other controls and marks a reader puts
// around right-to-left runs, and zero-width spaces, read as blanks (the joiners and non-joiners a word
// holds stay).
std::u16string Copied(const std::string& read)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString text =
        nfc->normalize(icu::UnicodeString::fromUTF8(WithoutControlsInsideWords(read)), status);
    EXPECT_TRUE(U_SUCCESS(status));
    for (int32_t i = 0; i < text.length(); ++i) {
        const char16_t c = text[i];
        if (c == 0x200B || c == 0x200E || c == 0x200F || (c >= 0x2066 && c <= 0x2069)) {
            text.setCharAt(i, u' ');
        }
    }
    return {text.getBuffer(), static_cast<std::size_t>(text.length())};
}

// Whether a sheet of text holds more left-to-right letters than right-to-left ones, as poppler
// decides the order of its lines.
bool MostlyLeftToRight(std::u16string_view sheet)
{
    long balance = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(sheet.size());) {
        UChar32 c = 0;
        U16_NEXT(sheet.data(), i, static_cast<int32_t>(sheet.size()), c);
        balance += u_charDirection(c) == U_LEFT_TO_RIGHT ? 1 : RightToLeft(c) ? -1 : 0;
    }
    return balance >= 0;
}

// Whether poppler copies the word from a sheet mostly of Latin text otherwise than the message holds
// it: it takes a hyphen for a sign of numbers, so a right-to-left word joined by hyphens is runs to it.
bool PopplerRuns(const std::u16string& word)
{
    return word.find(u'-') != std::u16string::npos &&
           std::any_of(word.begin(), word.end(), [](char16_t c) { return RightToLeft(c); });
}

// A right-to-left word joined by hyphens as poppler copies it from a sheet mostly of Latin text: its
// parts last first (and a blank the line holds next to the word may come out beside a hyphen).
std::u16string AsPopplerCopies(const std::u16string& word)
{
    std::u16string swapped;
    for (std::size_t end = word.size(); end != std::u16string::npos;) {
        const std::size_t hyphen = end == 0 ? std::u16string::npos : word.rfind(u'-', end - 1);
        const std::size_t start = hyphen == std::u16string::npos ? 0 : hyphen + 1;
        swapped += (swapped.empty() ? u"" : u"-") + word.substr(start, end - start);
        end = hyphen;
    }
    return swapped;
}

std::u16string WithoutBlanksBesideHyphens(std::u16string text)
{
    for (std::size_t at = text.find(u'-'); at != std::u16string::npos; at = text.find(u'-', at + 1)) {
        while (at > 0 && text[at - 1] == u' ') {
            text.erase(--at, 1);
        }
        while (at + 1 < text.size() && text[at + 1] == u' ') {
            text.erase(at + 1, 1);
        }
    }
    return text;
}

// Whether the characters on both sides of a text found at [at, end) leave it a word of its own: a
// blank, the text's edge or a line's, or a character of another kind than the text's letters (a reader
// may join the texts of two cells side by side, a right-to-left word and a number), but no combining
// mark.
bool Bounded(const std::u16string& text, std::size_t at, std::size_t end, bool lineBefore, bool lineAfter)
{
    const auto kind = [](UChar32 c) { return RightToLeft(c) ? 1 : u_isdigit(c) ? 2 : u_isalpha(c) ? 3 : 4; };
    const auto mark = [](UChar32 c) {
        const auto type = static_cast<UCharCategory>(u_charType(c));
        return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
    };
    int letters = 0;
    for (std::size_t i = at; i < end && letters == 0;) {
        UChar32 c = 0;
        U16_NEXT(text.data(), i, end, c);
        letters = mark(c) ? 0 : kind(c);
    }
    const auto apart = [&](std::size_t i, bool next) {
        if (next ? i >= text.size() : i == 0) {
            return true;
        }
        UChar32 c = 0;
        if (next) {
            U16_GET(text.data(), 0, i, text.size(), c);
        } else {
            U16_GET(text.data(), 0, i - 1, text.size(), c);
        }
        return u_isUWhiteSpace(c) || (kind(c) != letters && !mark(c));
    };
    return (lineBefore || apart(at, false)) && (lineAfter || apart(end, true));
}

// How often the word stands in the text as a word of its own on one line, and how often with the
// lines joined (a word broken over lines; the end of a line stands apart from the next one's start).
std::pair<int, int> Occurrences(const std::u16string& text, const std::u16string& word)
{
    const auto count = [&word](const std::u16string& in, const std::set<std::size_t>& lineStarts) {
        int found = 0;
        for (std::size_t at = in.find(word); at != std::u16string::npos; at = in.find(word, at + 1)) {
            const std::size_t end = at + word.size();
            found += Bounded(in, at, end, lineStarts.count(at) != 0, lineStarts.count(end) != 0) ? 1 : 0;
        }
        return found;
    };
    std::u16string joined;
    std::set<std::size_t> lineStarts;
    int onOneLine = 0;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find(u'\n', start), text.size());
        const std::u16string line = text.substr(start, end - start);
        onOneLine += count(line, {});
        lineStarts.insert(joined.size());
        joined += line;
        start = end + 1;
    }
    lineStarts.insert(joined.size());
    return {onOneLine, count(joined, lineStarts)};
}

// A word in normalisation form C, as the readers' texts are compared.
std::u16string Normal(const std::string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString wide =
        icu::Normalizer2::getNFCInstance(status)->normalize(icu::UnicodeString::fromUTF8(text), status);
    EXPECT_TRUE(U_SUCCESS(status));
    return {wide.getBuffer(), static_cast<std::size_t>(wide.length())};
}

class PrintedWords : public PrintedSheets
{
protected:
    // The message printed: every placed word copied whole from both readers, on one line of the copy
    // where it fits its box; poppler's copy read sheet by sheet.
    void ExpectEveryWordWhole(const std::string& message, const std::vector<Placed>& placed,
                              const std::string& name)
    {
        Load(message);
        ASSERT_FALSE(PrintCurrent(name, {}).empty()) << name;
        std::vector<std::pair<std::string, std::vector<std::u16string>>> readers;
        std::vector<std::u16string> sheets;
        std::istringstream poppler(PopplerText(Pdf()));
        for (std::string sheet; std::getline(poppler, sheet, '\f');) {
            sheets.push_back(Copied(sheet));
        }
        readers.emplace_back("poppler", sheets);
        readers.emplace_back("mupdf", std::vector<std::u16string>{Copied(MupdfText())});
        for (const auto& [reader, texts] : readers) {
            std::size_t failures = 0;
            for (const Placed& p : placed) {
                int onOneLine = 0;
                int whole = 0;
                const std::u16string word = Normal(p.word);
                for (const std::u16string& text : texts) {
                    const bool runs =
                        reader == std::string("poppler") && PopplerRuns(word) && MostlyLeftToRight(text);
                    const auto [line, joined] =
                        runs ? Occurrences(WithoutBlanksBesideHyphens(text), AsPopplerCopies(word))
                             : Occurrences(text, word);
                    onOneLine += line;
                    whole += joined;
                }
                const bool fits = Characters(p.word) <= p.room;
                if ((fits ? onOneLine : whole) < p.shown) {
                    ++failures;
                    ADD_FAILURE() << name << ", " << p.place << ", " << p.script << ", " << Characters(p.word)
                                  << " characters: \"" << p.word << "\" is "
                                  << (fits && whole >= p.shown ? "broken on the sheet" : "not copied whole")
                                  << " by " << reader;
                }
            }
            if (failures > 0) {
                ADD_FAILURE() << name << ": " << failures << " of " << placed.size() << " words in " << reader
                              << "'s text:\n"
                              << (reader == std::string("poppler") ? PopplerText(Pdf()) : MupdfText());
            }
        }
    }

    static MessageGenerator::FieldRoom Room(const std::string& type, const std::string& set, int field)
    {
        static const MessageGenerator generator(std::string(TEAL_SOURCE_DIR) + "/formsengine/data");
        return generator.Room(type, set, field);
    }
};

// The longest word drawn.
constexpr std::size_t kLongest = 40;

std::size_t Longest(const MessageGenerator::FieldRoom& room)
{
    return room.characters == 0 ? kLongest : std::min<std::size_t>(kLongest, room.characters);
}

// A count the definitions allow: wanted, or fewer where they say so.
std::size_t AtMost(int allowed, std::size_t wanted)
{
    return allowed == 0 ? wanted : std::min<std::size_t>(wanted, static_cast<std::size_t>(allowed));
}

void Append(std::vector<Placed>& to, const std::vector<Placed>& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// The longest word in characters that fits the box of each place whatever its script (the widest
// characters, ideographs and emoji, at the box's font size): a free text's lines and a diagram box
// (whose lines never break) take every word drawn.
constexpr std::size_t kBandCell = 16;
constexpr std::size_t kUnitCell = 18;
constexpr std::size_t kCircuitCell = 8;

TEST_F(PrintedWords, EveryWordCopiesWholeAndFitsItsBoxUnbrokenInEveryPlace)
{
    Words words(20260318);

    // The header band (the exercise's nickname in its left cell and its centre line, the originator
    // in its right cell and the centre line), free texts of one word a line (one that begins right
    // to left, one that begins left to right), a table of units, and diagram boxes (their titles and
    // commanders on grey, their units).
    {
        std::vector<Placed> placed;
        const std::vector<Placed> band =
            words.For("header band", 2, Longest(Room("OPGEN", "MSGID", 4)), 2, kBandCell);
        const std::vector<Placed> lines = words.For("free text", 4 * Scripts().size(),
                                                    Longest(Room("OPGEN", "GENTEXT", 2)), 1, kLongest, false);
        const std::vector<Placed> cells =
            words.For("table cell", 2 * Scripts().size(), Longest(Room("OPGEN", "UNIT", 1)), 1, kUnitCell);
        const auto title = Room("OPGEN", "TASKORG", 2);
        const std::size_t boxes = AtMost(title.sets, 4);
        const std::vector<Placed> titles = words.For("diagram box title", boxes, Longest(title), 1, kLongest);
        const std::vector<Placed> commanders =
            words.For("diagram box commander", boxes, Longest(Room("OPGEN", "TASKORG", 3)), 1, kLongest);
        const auto member = Room("OPGEN", "TASKORG", 4);
        const std::size_t perBox = AtMost(member.values, 8);
        const std::vector<Placed> members =
            words.For("diagram box unit", boxes * perBox, Longest(member), 1, kLongest);
        for (const auto* some : {&band, &lines, &cells, &titles, &commanders, &members}) {
            Append(placed, *some);
        }
        // The situation begins with a right-to-left word, the commander's intent with a left-to-right
        // one; the other lines alternate between them, but for emoji, whose line would read right to
        // left in the situation (its characters take the direction of the text around them).
        const auto firstOf = [&lines](const char* script) {
            return static_cast<std::size_t>(
                std::find_if(lines.begin(), lines.end(),
                             [script](const Placed& p) { return std::string(p.script) == script; }) -
                lines.begin());
        };
        const std::size_t arabic = firstOf("Arabic with vowels");
        const std::size_t latin = firstOf("Latin with marks");
        std::string situation = lines[arabic].word;
        std::string intent = lines[latin].word;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (k != arabic && k != latin) {
                const bool emoji = std::string(lines[k].script) == "emoji sequences";
                (k % 2 == 0 && !emoji ? situation : intent) += "\n" + lines[k].word;
            }
        }
        std::string message = "EXER/" + band[0].word + "//\nMSGID/OPGEN/APP-11(C)/CHANGE01/" + band[1].word +
                              "/0042/MAR//\nGENTEXT/SITUATION/" + situation + "//\n";
        for (const Placed& p : cells) {
            message += "UNIT/" + p.word + "/FFG//\nPOSIT/5412N00315W/171200ZMAR2026/095/012//\n";
        }
        for (std::size_t b = 0; b < boxes; ++b) {
            message +=
                "TASKORG/TF " + std::to_string(b + 1) + "/" + titles[b].word + "/" + commanders[b].word;
            for (std::size_t m = 0; m < perBox; ++m) {
                message += "/" + members[b * perBox + m].word;
            }
            message += "//\n";
        }
        message += "DUTY/" + cells.front().word + "/AAW//\nGENTEXT/COMMANDERS INTENT/" + intent + "//\n";
        ExpectEveryWordWhole(message, placed, "OPGEN");
    }

    // The circuits' titles of a communications plan (on grey, beside their numbers and frequencies).
    {
        const auto circuit = Room("OPTASK COMMS", "FREQPLAN", 2);
        const std::vector<Placed> titles =
            words.For("circuit title", AtMost(circuit.sets, 10), Longest(circuit), 1, kCircuitCell);
        std::string message =
            "MSGID/OPTASK COMMS/APP-11(C)/CHANGE01/CTG 471.1/0007/MAR//\nCOMPLAN/BRAVO/SOURCE";
        for (std::size_t k = 1; k <= titles.size(); ++k) {
            message += "/" + std::to_string(k);
        }
        message += "//\n";
        for (std::size_t k = 0; k < titles.size(); ++k) {
            message += "FREQPLAN/" + std::to_string(k + 1) + "/" + titles[k].word + "/A/243.000/A3E/Y//\n";
        }
        ExpectEveryWordWhole(message, titles, "OPTASK COMMS");
    }

    // The titles of emission-control plans.
    {
        const auto plan = Room("OPTASK EW", "EMCONPL", 1);
        const std::vector<Placed> titles =
            words.For("plan title", AtMost(plan.sets, 8), Longest(plan), 1, kLongest);
        std::string message =
            "MSGID/OPTASK EW/APP-11(C)/CHANGE01/CTF 471/0009/MAR//\nEMCONFM/12/SEARCH RADAR//\n";
        for (const Placed& p : titles) {
            message += "EMCONPL/" + p.word + "/A/12S//\n";
        }
        ExpectEveryWordWhole(message, titles, "OPTASK EW");
    }
}

} // namespace
