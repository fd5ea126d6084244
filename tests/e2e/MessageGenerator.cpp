#include "tests/e2e/MessageGenerator.h"

#include "formsengine/catalogue/DefLoader.h"
#include "tests/e2e/SeededDraw.h"
#include "tests/support/FileText.h"

#include <algorithm>
#include <boost/regex.hpp>
#include <charconv>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace E2e {

namespace {

using namespace Forms::Engine::Cat;

const std::string kSpecials = ".,-()?:'+=";
// Words of free text beyond ASCII: accents, ligatures, other scripts, a sign and a character
// outside the basic plane.
const std::vector<std::string> kForeignWords = {"Kühn",  "São",  "Ærø", "Żółw", "naïve",    "Жуков",
                                                "Δέλτα", "東京", "€20", "ß",    "Ångström", "🚢"};

// What a file may hold before the first set: byte-order marks and characters nobody sees (in
// UTF-8), and whether the file is UTF-16 of them and the text. A UTF-16 file made from a text that
// had a mark begins FF FE FF FE.
const struct
{
    const char* text;
    bool utf16;
} kLeads[] = {
    {"\xEF\xBB\xBF\xEF\xBB\xBF", false},         // two marks
    {"\xEF\xBB\xBF", true},                      // UTF-16 of a text with a mark
    {"\xE2\x80\x8B", false},                     // zero-width space
    {"\xE2\x81\xA0", false},                     // word joiner
    {"\xC2\xA0", false},                         // no-break space
    {"\xEF\xBB\xBF\xE2\x80\x8B\xC2\xA0", false}, // a mark, a zero-width and a no-break space
    {"\xE2\x81\xA0", true},                      // UTF-16 of a text with a word joiner
};

// Every draw of a message, one after the other: where two draws make one value, each is its own
// statement, since the order a compiler evaluates a call's arguments in is its own choice.
class Draw : public SeededDraw
{
public:
    using SeededDraw::SeededDraw;
    int Int(int low, int high) { return static_cast<int>(Between(low, high)); }
    long Long(long low, long high) { return static_cast<long>(Between(low, high)); }
    template <typename T>
    const T& Pick(const std::vector<T>& from)
    {
        return from[static_cast<std::size_t>(Int(0, int(from.size()) - 1))];
    }
    char PickChar(const std::string& from)
    {
        return from[static_cast<std::size_t>(Int(0, int(from.size()) - 1))];
    }
};

// A string the regular expression matches: classes, groups with alternatives, ?, *, + and {n,m}.
class PatternSample
{
public:
    PatternSample(const std::string& pattern, Draw& draw) : p_(pattern), draw_(draw) {}
    std::string Run()
    {
        std::string out = Alternatives();
        if (at_ != p_.size()) {
            throw std::runtime_error("pattern not understood: " + p_);
        }
        return out;
    }

private:
    std::string Alternatives()
    {
        std::vector<std::size_t> starts = {at_};
        std::vector<std::string> samples;
        // Every alternative is parsed; one is kept.
        samples.push_back(Sequence());
        while (at_ < p_.size() && p_[at_] == '|') {
            ++at_;
            samples.push_back(Sequence());
        }
        return draw_.Pick(samples);
    }
    std::string Sequence()
    {
        std::string out;
        while (at_ < p_.size() && p_[at_] != '|' && p_[at_] != ')') {
            const std::size_t atomStart = at_;
            Atom(); // parsed once to find its end
            const std::size_t atomEnd = at_;
            int low = 1;
            int high = 1;
            if (at_ < p_.size()) {
                if (p_[at_] == '?') {
                    low = 0, high = 1, ++at_;
                } else if (p_[at_] == '*') {
                    low = 0, high = 3, ++at_;
                } else if (p_[at_] == '+') {
                    low = 1, high = 4, ++at_;
                } else if (p_[at_] == '{') {
                    const std::size_t close = p_.find('}', at_);
                    const std::string inside = p_.substr(at_ + 1, close - at_ - 1);
                    const std::size_t comma = inside.find(',');
                    low = std::stoi(inside.substr(0, comma));
                    high = comma == std::string::npos ? low : std::stoi(inside.substr(comma + 1));
                    at_ = close + 1;
                }
            }
            const std::size_t after = at_;
            const int times = draw_.Int(low, high);
            for (int i = 0; i < times; ++i) {
                at_ = atomStart;
                out += Atom();
            }
            (void)atomEnd;
            at_ = after;
        }
        return out;
    }
    std::string Atom()
    {
        const char c = p_[at_++];
        if (c == '(') {
            std::string inner = Alternatives();
            ++at_; // ')'
            return inner;
        }
        if (c == '[') {
            std::string members;
            while (p_[at_] != ']') {
                if (p_[at_ + 1] == '-' && p_[at_ + 2] != ']') {
                    for (char m = p_[at_]; m <= p_[at_ + 2]; ++m) {
                        members += m;
                    }
                    at_ += 3;
                } else {
                    members += p_[at_++];
                }
            }
            ++at_;
            return std::string(1, draw_.PickChar(members));
        }
        if (c == '\\') {
            return std::string(1, p_[at_++]);
        }
        return std::string(1, c);
    }

    const std::string& p_;
    Draw& draw_;
    std::size_t at_ = 0;
};

// Does the value meet the format (what validation checks of a single value)?
bool Accepts(const Package& pkg, const Format& format, const std::string& value)
{
    if (format.kind == 'F' || format.kind == 'C') {
        return !value.empty();
    }
    const int length = static_cast<int>(value.size());
    if (length < format.minLength || (format.maxLength > 0 && length > format.maxLength)) {
        return false;
    }
    for (const char c : value) {
        const bool ok = ((format.chars & kCharUpper) && c >= 'A' && c <= 'Z') ||
                        ((format.chars & kCharDigit) && c >= '0' && c <= '9') ||
                        ((format.chars & kCharBlank) && c == ' ') ||
                        ((format.chars & kCharSpecial) && kSpecials.find(c) != std::string::npos) ||
                        ((format.chars & kCharLower) && c >= 'a' && c <= 'z');
        if (!ok) {
            return false;
        }
    }
    if (format.check == 'L') {
        return std::any_of(format.values.begin(), format.values.end(),
                           [&](const LegalValue& v) { return v.code == value; });
    }
    if (format.check == 'P') {
        return boost::regex_match(value, boost::regex(format.pattern));
    }
    if (format.check == 'N') {
        long number = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (error != std::errc() || end != value.data() + value.size()) {
            return false;
        }
        return std::any_of(format.ranges.begin(), format.ranges.end(),
                           [&](const NumericRange& r) { return number >= r.low && number <= r.high; });
    }
    (void)pkg;
    return true;
}

// The characters a format allows, by class, each class a string to draw from.
std::vector<std::string> CharClasses(int chars)
{
    std::vector<std::string> classes;
    if (chars & kCharUpper) {
        classes.emplace_back("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    }
    if (chars & kCharDigit) {
        classes.emplace_back("0123456789");
    }
    if (chars & kCharSpecial) {
        classes.push_back(kSpecials);
    }
    if (chars & kCharLower) {
        classes.emplace_back("abcdefghijklmnopqrstuvwxyz");
    }
    return classes;
}

// A length between the format's limits: often the shortest or the longest.
int Length(Draw& draw, int low, int high)
{
    low = std::max(low, 1);
    if (high <= 0) {
        high = low + 60;
    }
    if (draw.Chance(0.2)) {
        return low;
    }
    if (draw.Chance(0.25)) {
        return high;
    }
    return draw.Int(low, std::min(high, low + 24));
}

// A plain text of the format's characters: no blank at either end; where the length allows,
// every class of character it takes.
std::string CharacterValue(Draw& draw, const Format& format)
{
    const std::vector<std::string> classes = CharClasses(format.chars);
    const bool blanks = (format.chars & kCharBlank) != 0;
    const int length = Length(draw, format.minLength, format.maxLength);
    std::string value;
    for (int i = 0; i < length; ++i) {
        const bool inside = i > 0 && i + 1 < length;
        if (blanks && inside && value.back() != ' ' && draw.Chance(0.15)) {
            value += ' ';
        } else if (i < static_cast<int>(classes.size()) && draw.Chance(0.7)) {
            value += draw.PickChar(classes[i]); // each class early on
        } else {
            value += draw.PickChar(draw.Pick(classes));
        }
    }
    return value;
}

std::string NumberValue(Draw& draw, const Format& format)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const NumericRange& range = draw.Pick(format.ranges);
        const long number = draw.Chance(0.2)   ? range.low
                            : draw.Chance(0.2) ? range.high
                                               : draw.Long(range.low, range.high);
        std::string text = std::to_string(number);
        while (static_cast<int>(text.size()) < format.minLength) {
            text = "0" + text;
        }
        if (format.maxLength == 0 || static_cast<int>(text.size()) <= format.maxLength) {
            return text;
        }
    }
    throw std::runtime_error("no number for format " + format.id);
}

struct FreeTextRules
{
    bool slashesAndBreaks = false; // the field runs to the end of its set
};

// Free text of every kind of character: capitals, lower case, digits, signs, letters of other
// scripts; line breaks and "/" where the field runs to the end of its set.
std::string FreeText(Draw& draw, const FreeTextRules& rules)
{
    for (;;) {
        const int target = draw.Chance(0.1) ? 1 : draw.Chance(0.1) ? draw.Int(300, 1500) : draw.Int(5, 80);
        std::string text;
        while (static_cast<int>(text.size()) < target) {
            std::string word;
            switch (draw.Int(0, 5)) {
            case 0:
                word = CharacterValue(draw, Format{.minLength = 1, .maxLength = 9, .chars = kCharUpper});
                break;
            case 1:
                word = CharacterValue(draw, Format{.minLength = 1, .maxLength = 9, .chars = kCharLower});
                break;
            case 2:
                word = CharacterValue(draw, Format{.minLength = 1, .maxLength = 6, .chars = kCharDigit});
                break;
            case 3:
                word = draw.Pick(kForeignWords);
                break;
            case 4:
                word = CharacterValue(
                    draw, Format{.minLength = 1, .maxLength = 5, .chars = kCharSpecial | kCharUpper});
                break;
            default:
                word = CharacterValue(
                    draw, Format{.minLength = 2, .maxLength = 8, .chars = kCharUpper | kCharLower});
                if (rules.slashesAndBreaks && draw.Chance(0.3)) {
                    word += "/" +
                            CharacterValue(draw, Format{.minLength = 1, .maxLength = 4, .chars = kCharLower});
                }
            }
            if (!text.empty()) {
                text += rules.slashesAndBreaks && draw.Chance(0.12) ? "\n" : " ";
            }
            text += word;
        }
        if (target == 1) {
            text = draw.Chance(0.5) ? std::string(1, draw.PickChar("abcXYZ09.?")) : draw.Pick(kForeignWords);
        }
        // What the text form cannot hold unambiguously: a set end, a no-data marker, a line that
        // reads as the start of a set.
        bool lineStartsLikeASet = false;
        std::size_t lineStart = 0;
        while (lineStart < text.size()) {
            std::size_t i = lineStart;
            while (i < text.size() &&
                   ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= '0' && text[i] <= '9'))) {
                ++i;
            }
            lineStartsLikeASet |= i < text.size() && i > lineStart && text[i] == '/';
            const std::size_t next = text.find('\n', lineStart);
            lineStart = next == std::string::npos ? text.size() : next + 1;
        }
        if (text == "-" || text.find("//") != std::string::npos || text.back() == '/' ||
            text.find("/\n") != std::string::npos || text.find("\n/") != std::string::npos ||
            lineStartsLikeASet) {
            continue;
        }
        return text;
    }
}

// "DESC:" at the start of the value or after a "/" in it, DESC one of the set's descriptors: the
// reader would take it for a descriptor.
bool LooksLikeDescriptor(const std::string& value, const std::set<std::string>& descriptors)
{
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t colon = value.find(':', start);
        const std::size_t slash = value.find('/', start);
        if (colon != std::string::npos && (slash == std::string::npos || colon < slash) &&
            descriptors.count(value.substr(start, colon - start))) {
            return true;
        }
        if (slash == std::string::npos) {
            return false;
        }
        start = slash + 1;
    }
    return false;
}

class MessageBuilder
{
public:
    MessageBuilder(const Package& pkg, const MessageDef& def, Draw& draw) : pkg_(pkg), def_(def), draw_(draw)
    {
    }

    GeneratedMessage Build()
    {
        GeneratedMessage message;
        message.type = def_.identifier;
        message.baseline = pkg_.baseline;
        message.binary = pkg_.IsBinary();
        Walk(0, def_.Count());
        ResolveConditions();
        if (def_.remarks && draw_.Chance(0.5)) {
            occurrences_.push_back({nullptr, "RMKS", false});
        }
        std::map<std::string, int> seen;
        for (const Occurrence& o : occurrences_) {
            if (o.pending) {
                continue;
            }
            const SetDef& set = *pkg_.FindSet(o.key);
            WriteSet(message, set, o.entry, seen[o.key]++);
        }
        AddTypedValues(message);
        const auto& lead =
            kLeads[static_cast<std::size_t>(draw_.Int(0, static_cast<int>(std::size(kLeads)) - 1))];
        message.lead = lead.text;
        message.leadUtf16 = lead.utf16;
        message.lineEnd = draw_.Pick(std::vector<std::string>{"\n", "\r\n", "\r"});
        return message;
    }

private:
    struct Occurrence
    {
        const MessageEntry* entry; // null for a pseudo set
        std::string key;
        bool pending; // a conditional set: decided once the whole message is known
    };
    // Where a single field's value went: for typed values.
    struct Slot
    {
        std::string set;
        int occurrence;
        int field;
        std::size_t index; // of its value in the message's values
        const Format* format;
        std::set<std::string> descriptors;
        bool runsToEnd;
        bool ownDescriptor; // the field has a descriptor the text can write before its value
    };

    int Repeats(const MessageEntry& e)
    {
        if (!e.repeatable) {
            return 1;
        }
        const int cap = e.maxRepeat > 0 ? e.maxRepeat : 5;
        return draw_.Chance(0.15) ? cap : draw_.Int(1, std::min(cap, 3));
    }

    void Emit(const MessageEntry& e, int times)
    {
        for (int i = 0; i < times; ++i) {
            occurrences_.push_back({&e, e.key, false});
            if (!pkg_.IsBinary() && e.key != "MSGID" && e.alternative == ' ' && draw_.Chance(0.1)) {
                occurrences_.push_back({nullptr, draw_.Chance(0.5) ? "AMPN" : "NARR", false});
            }
        }
    }

    // Entries [first, last) (0-based) of one level.
    void Walk(int first, int last)
    {
        int i = first;
        while (i < last) {
            const MessageEntry& e = def_.entries[static_cast<std::size_t>(i)];
            if (e.kind == EntryKind::Start) {
                const int end = e.partner - 1; // index of "(END)"
                const int times = e.occurrence == 'M' ? Repeats(e) : (draw_.Chance(0.6) ? Repeats(e) : 0);
                for (int t = 0; t < times; ++t) {
                    Walk(i + 1, end);
                }
                i = end + 1;
                continue;
            }
            if (e.kind == EntryKind::End) {
                ++i;
                continue;
            }
            if (e.alternative != ' ') {
                // One of a run of alternatives, or none when all are optional.
                int j = i;
                bool anyMandatory = false;
                while (j < last && def_.entries[static_cast<std::size_t>(j)].alternative == e.alternative) {
                    anyMandatory |= def_.entries[static_cast<std::size_t>(j)].occurrence == 'M';
                    ++j;
                }
                if (anyMandatory || draw_.Chance(0.7)) {
                    const MessageEntry& chosen = def_.entries[static_cast<std::size_t>(draw_.Int(i, j - 1))];
                    Emit(chosen, Repeats(chosen));
                }
                i = j;
                continue;
            }
            if (e.occurrence == 'C') {
                occurrences_.push_back({&e, e.key, true});
            } else if (e.occurrence == 'M' || draw_.Chance(0.55)) {
                Emit(e, Repeats(e));
            }
            ++i;
        }
    }

    // A conditional set is written whenever its condition's set is there (always valid), and
    // sometimes when it is not.
    void ResolveConditions()
    {
        std::set<std::string> present;
        for (const Occurrence& o : occurrences_) {
            if (!o.pending) {
                present.insert(o.key);
            }
        }
        std::vector<Occurrence> resolved;
        for (const Occurrence& o : occurrences_) {
            if (!o.pending) {
                resolved.push_back(o);
                continue;
            }
            if (present.count(o.entry->condition.setKey) || draw_.Chance(0.3)) {
                for (int t = Repeats(*o.entry); t > 0; --t) {
                    resolved.push_back({o.entry, o.key, false});
                }
            }
        }
        occurrences_ = std::move(resolved);
    }

    const Format& FormatOf(const FieldEntry& field) const { return *pkg_.FindFormat(field.format); }

public:
    // A value the field's format takes, on its own (no descriptors around it).
    std::string ValueOf(const FieldEntry& field) { return Value(FormatOf(field), {}, false); }

private:
    // A value of the format that the set's text can hold as it is; of a composite, its parts too.
    std::string Value(const Format& format, const std::set<std::string>& descriptors, bool runsToEnd,
                      std::vector<std::string>* parts = nullptr)
    {
        for (int attempt = 0; attempt < 200; ++attempt) {
            std::string value;
            std::vector<std::string> drawn;
            if (format.kind == 'C') {
                for (const Component& c : format.components) {
                    drawn.push_back(Value(*pkg_.FindFormat(c.format), descriptors, false));
                    value += drawn.back();
                }
            } else if (format.kind == 'F' || (format.chars & kCharFree)) {
                value = FreeText(draw_, FreeTextRules{.slashesAndBreaks = runsToEnd});
            } else if (format.check == 'L') {
                value = draw_.Pick(format.values).code;
            } else if (format.check == 'N') {
                value = NumberValue(draw_, format);
            } else if (format.check == 'P') {
                value = PatternSample(format.pattern, draw_).Run();
            } else {
                value = CharacterValue(draw_, format);
            }
            if (value == "-" || LooksLikeDescriptor(value, descriptors)) {
                continue;
            }
            if (format.kind != 'C' && format.kind != 'F' && !(format.chars & kCharFree) &&
                !Accepts(pkg_, format, value)) {
                continue;
            }
            if (parts) {
                *parts = std::move(drawn);
            }
            return value;
        }
        throw std::runtime_error("no value for format " + format.id);
    }

    static bool Free(const Format& format) { return format.kind == 'F' || (format.chars & kCharFree); }

    // The descriptors of the set whose every field stands at a position that holds a value: a text
    // that begins with one ("UNIT:DDG ALPHA" after UNIT's value) names a place already filled, so
    // it is no descriptor and the value stands where it is written.
    static std::vector<std::string> GivenDescriptors(const SetDef& set, const std::set<int>& filled)
    {
        std::set<std::string> given;
        for (const FieldEntry& f : set.fields) {
            if (!f.descriptor.empty() && filled.count(f.position)) {
                given.insert(f.descriptor);
            }
        }
        for (const FieldEntry& f : set.fields) {
            if (!f.descriptor.empty() && !filled.count(f.position)) {
                given.erase(f.descriptor);
            }
        }
        return {given.begin(), given.end()};
    }

    // A value of the format, or near it, behind one of the given descriptors ("POS:5420N00301W");
    // the format may refuse it, then validation names it.
    std::string GivenLookAlike(const Format& format, const std::vector<std::string>& given)
    {
        std::string prefix = draw_.Pick(given) + ":";
        if (draw_.Chance(0.3)) {
            prefix += " ";
        }
        for (;;) {
            std::string rest;
            if (Free(format)) {
                rest = FreeText(draw_, FreeTextRules{.slashesAndBreaks = false});
            } else {
                Format shorter = format;
                shorter.maxLength = std::max(1, format.maxLength - static_cast<int>(prefix.size()));
                shorter.minLength = std::min(shorter.minLength, shorter.maxLength);
                if (CharClasses(shorter.chars).empty()) {
                    shorter.chars |= kCharUpper | kCharDigit;
                }
                rest = CharacterValue(draw_, shorter);
            }
            if (rest.back() != ' ') {
                return prefix + rest;
            }
        }
    }

    // Sometimes, zeros put in front of a VMF number beyond its shortest length ("007"): the packet
    // carries the number, so a save writes it as it was drawn ("7"), which validation names. That
    // form, or "" when the value stays as drawn.
    std::string ZerosInFront(const Format& format, std::string& value)
    {
        const int room = format.maxLength - static_cast<int>(value.size());
        if (format.vmfKind != 'N' || room <= 0 || !draw_.Chance(0.3)) {
            return "";
        }
        std::string drawn = value;
        value.insert(0, static_cast<std::size_t>(draw_.Int(1, room)), '0');
        return drawn;
    }

    // A written value in its place, "KEY#n field f"; a composite field of a VMF message shows its
    // parts, "KEY#n field f.c", a composite of a text message shows whole.
    void Put(GeneratedMessage& message, const std::string& set, int occurrence, int field,
             const std::string& value, const std::vector<std::string>& parts) const
    {
        const std::string place =
            set + "#" + std::to_string(occurrence + 1) + " field " + std::to_string(field);
        if (parts.empty() || !pkg_.IsBinary()) {
            message.values.push_back({place, value});
            return;
        }
        for (std::size_t c = 0; c < parts.size(); ++c) {
            message.values.push_back({place + "." + std::to_string(c + 1), parts[c]});
        }
    }

    void WriteSet(GeneratedMessage& message, const SetDef& set, const MessageEntry* entry, int occurrence)
    {
        std::set<std::string> descriptors;
        for (const FieldEntry& f : set.fields) {
            if (!f.descriptor.empty()) {
                descriptors.insert(f.descriptor);
            }
        }
        const auto fixedAt = [&](int position) -> const FixedValue* {
            if (entry == nullptr) {
                return nullptr;
            }
            for (const FixedValue& f : entry->fixed) {
                if (f.position == position) {
                    return &f;
                }
            }
            return nullptr;
        };
        if (set.columnar) {
            WriteColumnar(message, set, occurrence, descriptors);
            return;
        }
        const bool hasGroup =
            std::any_of(set.parts.begin(), set.parts.end(), [](const LayoutPart& p) { return p.group; });
        std::set<int> filled; // positions holding a value
        std::vector<std::string> tokens;
        for (std::size_t p = 0; p < set.parts.size(); ++p) {
            const LayoutPart& part = set.parts[p];
            if (part.group == 0) {
                const FieldEntry& field =
                    set.fields[static_cast<std::size_t>(draw_.Int(part.firstEntry, part.lastEntry) - 1)];
                const int number = static_cast<int>(&field - set.fields.data()) + 1;
                const FixedValue* fixed = fixedAt(part.firstPosition);
                const bool runsToEnd = set.lastTakesRest && p + 1 == set.parts.size();
                std::string value;
                std::vector<std::string> parts;
                bool flagged = false;
                std::string savedAs;
                if (fixed) {
                    value = fixed->text;
                } else if (field.occurrence != 'O' || draw_.Chance(0.6)) {
                    // Only a field with a descriptor of its own: the text form cannot hold such
                    // a value in another, which validation names and a save refuses. Nor a VMF
                    // number, which cannot carry letters: its message is not written until
                    // corrected.
                    const bool vmfNumber = pkg_.IsBinary() && FormatOf(field).vmfKind == 'N';
                    const std::vector<std::string> given =
                        hasGroup || part.firstEntry != part.lastEntry || field.descriptor.empty() || vmfNumber
                            ? std::vector<std::string>()
                            : GivenDescriptors(set, filled);
                    if (!given.empty() && FormatOf(field).kind != 'C' && draw_.Chance(0.08)) {
                        value = GivenLookAlike(FormatOf(field), given);
                        flagged = !Free(FormatOf(field)) && !Accepts(pkg_, FormatOf(field), value);
                    } else {
                        value = Value(FormatOf(field), descriptors, runsToEnd, &parts);
                        savedAs = ZerosInFront(FormatOf(field), value);
                        flagged = !savedAs.empty();
                    }
                    slots_.push_back({set.key, occurrence, number, message.values.size(), &FormatOf(field),
                                      descriptors, runsToEnd, !field.descriptor.empty()});
                }
                tokens.push_back(value.empty() ? "-" : value);
                if (!value.empty()) {
                    filled.insert(part.firstPosition);
                    Put(message, set.key, occurrence, number, value, parts);
                    if (flagged) {
                        message.flagged.push_back(set.key + " field " + std::to_string(field.position));
                    }
                    if (!savedAs.empty()) {
                        message.savedAs.push_back({message.values.back().place, savedAs});
                    }
                }
                continue;
            }
            // A group: its occurrences, often the most it takes.
            const int cap = std::min(part.maxRepeat > 0 ? part.maxRepeat : 6, 40);
            const int times = draw_.Chance(0.15) ? cap : draw_.Int(1, std::min(cap, 3));
            // A group followed by another part ends where that part's first field reads a text its own
            // first field does not take: the next part's values must be ones this group refuses.
            const Format* before = nullptr;
            if (p > 0 && set.parts[p - 1].group) {
                before = &FormatOf(set.fields[static_cast<std::size_t>(set.parts[p - 1].firstEntry - 1)]);
            }
            for (int t = 0; t < times; ++t) {
                for (int number = part.firstEntry; number <= part.lastEntry; ++number) {
                    const FieldEntry& field = set.fields[static_cast<std::size_t>(number - 1)];
                    if (number > part.firstEntry &&
                        field.position == set.fields[static_cast<std::size_t>(number - 2)].position) {
                        continue; // alternatives inside a group: the first one
                    }
                    std::string value;
                    std::vector<std::string> parts;
                    if (field.occurrence != 'O' || draw_.Chance(0.6)) {
                        do {
                            value = Value(FormatOf(field), descriptors, false, &parts);
                        } while (before && number == part.firstEntry && Accepts(pkg_, *before, value));
                    }
                    tokens.push_back(value.empty() ? "-" : value);
                    if (!value.empty()) {
                        Put(message, set.key, occurrence, number, value, parts);
                    }
                }
            }
        }
        if (!hasGroup) {
            while (!tokens.empty() && tokens.back() == "-") {
                tokens.pop_back();
            }
        }
        std::string line = set.key;
        for (const std::string& t : tokens) {
            line += "/" + t;
        }
        message.text += line + "//\n";
    }

    void WriteColumnar(GeneratedMessage& message, const SetDef& set, int occurrence,
                       const std::set<std::string>& descriptors)
    {
        const LayoutPart& row = set.parts.front();
        const int cap = std::min(row.maxRepeat > 0 ? row.maxRepeat : 6, 40);
        const int rows = draw_.Chance(0.15) ? cap : draw_.Int(1, std::min(cap, 4));
        std::vector<std::vector<std::string>> cells(1);
        for (const FieldEntry& f : set.fields) {
            cells[0].push_back(!f.column.empty() ? f.column : !f.descriptor.empty() ? f.descriptor : f.name);
        }
        for (int r = 0; r < rows; ++r) {
            std::vector<std::string> line;
            for (const FieldEntry& f : set.fields) {
                std::string value;
                std::vector<std::string> parts;
                if (f.occurrence != 'O' || draw_.Chance(0.6)) {
                    value = Value(FormatOf(f), descriptors, false, &parts);
                    Put(message, set.key, occurrence, static_cast<int>(&f - set.fields.data()) + 1, value,
                        parts);
                }
                line.push_back(value.empty() ? "-" : value);
            }
            cells.push_back(line);
        }
        // Padded to the widest text of each column, as the program writes it, or not at all.
        const bool padded = draw_.Chance(0.5);
        std::vector<std::size_t> widths(set.fields.size(), 0);
        for (const auto& line : cells) {
            for (std::size_t c = 0; c < line.size(); ++c) {
                widths[c] = std::max(widths[c], line[c].size());
            }
        }
        std::string text = set.key + "\n";
        for (std::size_t l = 0; l < cells.size(); ++l) {
            for (std::size_t c = 0; c < cells[l].size(); ++c) {
                std::string cell = cells[l][c];
                if (padded && c + 1 < cells[l].size()) {
                    cell.resize(widths[c], ' ');
                }
                text += "/" + cell;
            }
            text += l + 1 == cells.size() ? "//\n" : "\n";
        }
        message.text += text;
    }

    // Values that begin like one of the set's descriptors ("TYPE:ALPHA"), typed into fields whose
    // format takes a colon.
    void AddTypedValues(GeneratedMessage& message)
    {
        std::vector<const Slot*> candidates;
        for (const Slot& s : slots_) {
            const bool free = s.format->kind == 'F' || (s.format->chars & kCharFree);
            const bool colon = free || (s.format->check == 'X' && (s.format->chars & kCharSpecial) &&
                                        (s.format->chars & kCharUpper) && s.format->kind == 'A');
            // A field without a descriptor of its own cannot hold such a value in the text: the
            // program names it and refuses the save, so only the others take one here.
            if (colon && s.ownDescriptor && !s.descriptors.empty()) {
                candidates.push_back(&s);
            }
        }
        if (candidates.empty() || !draw_.Chance(0.75)) {
            return;
        }
        for (int n = draw_.Int(1, 2); n > 0; --n) {
            const Slot& slot = *draw_.Pick(candidates);
            const std::vector<std::string> descriptors(slot.descriptors.begin(), slot.descriptors.end());
            std::string prefix = draw_.Pick(descriptors) + ":";
            if (draw_.Chance(0.3)) {
                prefix += " ";
            }
            std::string value;
            for (int attempt = 0; attempt < 50 && value.empty(); ++attempt) {
                std::string rest;
                if (slot.format->kind == 'F' || (slot.format->chars & kCharFree)) {
                    rest = FreeText(draw_, FreeTextRules{.slashesAndBreaks = false});
                } else {
                    Format shorter = *slot.format;
                    shorter.maxLength = std::max(1, slot.format->maxLength - static_cast<int>(prefix.size()));
                    shorter.minLength = std::min(shorter.minLength, shorter.maxLength);
                    rest = CharacterValue(draw_, shorter);
                }
                const std::string candidate = prefix + rest;
                const bool fits = slot.format->kind == 'F' || (slot.format->chars & kCharFree) ||
                                  Accepts(pkg_, *slot.format, candidate);
                if (fits && candidate.back() != ' ') {
                    value = candidate;
                }
            }
            if (value.empty() || value == message.values[slot.index].value) {
                continue;
            }
            message.typed.push_back({slot.set, slot.occurrence, slot.field, value});
        }
    }

    const Package& pkg_;
    const MessageDef& def_;
    Draw& draw_;
    std::vector<Occurrence> occurrences_;
    std::vector<Slot> slots_;
};

} // namespace

MessageGenerator::MessageGenerator(const std::string& dataFolder)
{
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder)) {
        if (entry.is_directory() && std::filesystem::exists(entry.path() / "package.def")) {
            folders.push_back(entry.path());
        }
    }
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) {
        packages_.push_back(LoadPackage(folder.string()));
        const Package& pkg = packages_.back();
        for (const TemplateDecl& t : pkg.templates) {
            types_.push_back(pkg.baseline + "|" + t.identifier);
            typeOf_.emplace_back(packages_.size() - 1, t.identifier);
        }
    }
}

GeneratedMessage MessageGenerator::Generate(std::size_t type, std::uint64_t seed) const
{
    const auto& [package, identifier] = typeOf_.at(type);
    const Package& pkg = packages_[package];
    // The seed and the type together: each type's messages differ from the others' of one seed.
    Draw draw(seed * 1000003u + type);
    GeneratedMessage message = MessageBuilder(pkg, *pkg.FindMessage(identifier), draw).Build();
    message.seed = seed;
    message.origin = "seed " + std::to_string(seed);
    return message;
}

MessageGenerator::FieldRoom MessageGenerator::Room(const std::string& type, const std::string& set,
                                                   int field) const
{
    for (const auto& [package, identifier] : typeOf_) {
        if (identifier != type) {
            continue;
        }
        const Package& pkg = packages_[package];
        const SetDef& definition = *pkg.FindSet(set);
        const FieldEntry& entry = definition.fields.at(static_cast<std::size_t>(field - 1));
        FieldRoom room{pkg.FindFormat(entry.format)->maxLength, 0, entry.group == 0 ? 1 : entry.groupMax};
        const MessageDef& message = *pkg.FindMessage(identifier);
        for (const MessageEntry& e : message.entries) {
            // A set repeats, or the segment it stands in does.
            const MessageEntry& repeated = e.repeatable || e.parent == 0 ? e : message.Entry(e.parent);
            if (e.kind == EntryKind::Set && e.key == set) {
                room.sets = repeated.repeatable ? repeated.maxRepeat : 1;
            }
        }
        return room;
    }
    throw std::invalid_argument("no message type " + type);
}

std::string MessageGenerator::FieldValue(std::size_t type, const std::string& setKey, int field,
                                         std::uint64_t seed) const
{
    const auto& [package, identifier] = typeOf_.at(type);
    const Package& pkg = packages_[package];
    const SetDef* set = pkg.FindSet(setKey);
    if (set == nullptr || field < 1 || field > static_cast<int>(set->fields.size())) {
        return "";
    }
    Draw draw(seed * 1000003u + type);
    return MessageBuilder(pkg, *pkg.FindMessage(identifier), draw)
        .ValueOf(set->fields[static_cast<std::size_t>(field - 1)]);
}

std::string Utf8Of(std::uint32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6U));
        out += static_cast<char>(0x80 | (c & 0x3FU));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12U));
        out += static_cast<char>(0x80 | ((c >> 6U) & 0x3FU));
        out += static_cast<char>(0x80 | (c & 0x3FU));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18U));
        out += static_cast<char>(0x80 | ((c >> 12U) & 0x3FU));
        out += static_cast<char>(0x80 | ((c >> 6U) & 0x3FU));
        out += static_cast<char>(0x80 | (c & 0x3FU));
    }
    return out;
}

// The classes no reader opens, then those every text may hold.
const std::vector<CharacterClass>& RefusedCharacterClasses()
{
    static const std::vector<CharacterClass> classes = {
        {"control", {0x00, 0x01, 0x08, 0x0B, 0x0C, 0x0E, 0x1A, 0x1B, 0x1F, 0x7F}, {}},
        {"C1 control", {0x80, 0x85, 0x8D, 0x9B, 0x9F}, {}},
        {"non-character", {0xFDD0, 0xFDEF, 0xFFFE, 0xFFFF, 0x1FFFE, 0x10FFFF}, {}},
        {"separator", {0x2028, 0x2029}, {}},
    };
    return classes;
}

const std::vector<CharacterClass>& HeldCharacterClasses()
{
    static const std::vector<CharacterClass> classes = {
        {"astral", {0x1F6A2, 0x10348, 0x20BB7, 0x1F9ED}, {}},
        {"surrogate pair escape", {}, {{"\\ud83d\\ude00", 0x1F600}, {"\\ud834\\udd1e", 0x1D11E}}},
        {"combining", {0x0301, 0x0308, 0x0303, 0x20DD}, {}},
        {"invisible", {0x200B, 0x200D, 0x2060, 0x00A0, 0xFEFF, 0x00AD}, {}},
    };
    return classes;
}

const CharacterClass& LoneSurrogateEscapes()
{
    static const CharacterClass lone = {
        "lone surrogate escape", {}, {{"\\ud83d", 0}, {"\\udc00", 0}, {"\\udbff", 0}}};
    return lone;
}

namespace {

CharacterProbe Probe(Draw& draw, const CharacterClass& from, bool held)
{
    CharacterProbe probe;
    probe.characterClass = from.name;
    probe.held = held;
    if (from.characters.empty()) {
        const auto& [json, c] = draw.Pick(from.escapes);
        probe.json = json;
        probe.utf8 = c != 0 ? Utf8Of(c) : std::string();
    } else {
        probe.utf8 = Utf8Of(draw.Pick(from.characters));
        const std::string quoted = nlohmann::json(probe.utf8).dump();
        probe.json = quoted.substr(1, quoted.size() - 2);
    }
    probe.position = draw.Int(0, 2);
    return probe;
}

} // namespace

std::vector<CharacterProbe> CharacterProbes(std::uint64_t seed, std::size_t roads)
{
    Draw draw(seed * 7919u + 17u);
    const std::vector<CharacterClass>& refused = RefusedCharacterClasses();
    const std::vector<CharacterClass>& held = HeldCharacterClasses();
    // Each road its classes in turn from a drawn start, so a message holds every class.
    const int refusedStart = draw.Int(0, int(refused.size()) - 1);
    const int heldStart = draw.Int(0, int(held.size()) - 1);
    const int loneRoad = draw.Int(0, int(roads) - 1);
    const CharacterClass& lone = LoneSurrogateEscapes();
    std::vector<CharacterProbe> probes;
    for (std::size_t road = 0; road < roads; ++road) {
        probes.push_back(Probe(draw, refused[(refusedStart + road) % refused.size()], false));
        probes.push_back(Probe(draw, held[(heldStart + road) % held.size()], true));
        if (static_cast<int>(road) == loneRoad) {
            probes.push_back(Probe(draw, lone, false));
        }
    }
    return probes;
}

GeneratedMessage ReadMessageFile(const std::filesystem::path& file)
{
    const std::string text = TestSupport::ReadFile(file);
    if (text.empty()) {
        throw std::runtime_error("no message file " + file.string());
    }
    const nlohmann::json kept = nlohmann::json::parse(text);
    GeneratedMessage message;
    message.type = kept.at("type");
    message.baseline = kept.at("baseline");
    message.binary = kept.at("binary");
    message.seed = kept.at("seed");
    message.origin = "message file " + file.filename().string();
    message.found = kept.at("found");
    message.text = kept.at("text");
    for (const auto& v : kept.at("values")) {
        message.values.push_back({v.at(0), v.at(1)});
    }
    for (const auto& t : kept.at("typed")) {
        message.typed.push_back({t.at("set"), t.at("occurrence"), t.at("field"), t.at("value")});
    }
    message.flagged = kept.value("flagged", std::vector<std::string>());
    for (const auto& v : kept.value("savedAs", nlohmann::json::array())) {
        message.savedAs.push_back({v.at(0), v.at(1)});
    }
    message.lead = kept.value("lead", "");
    message.leadUtf16 = kept.value("leadUtf16", false);
    message.lineEnd = kept.value("lineEnd", "\n");
    return message;
}

void WriteMessageFile(const GeneratedMessage& message, const std::filesystem::path& file)
{
    nlohmann::ordered_json kept = {{"type", message.type},
                                   {"baseline", message.baseline},
                                   {"binary", message.binary},
                                   {"seed", message.seed},
                                   {"found", message.found},
                                   {"text", message.text},
                                   {"values", nlohmann::ordered_json::array()},
                                   {"typed", nlohmann::ordered_json::array()}};
    for (const FieldValue& v : message.values) {
        kept["values"].push_back({v.place, v.value});
    }
    for (const GeneratedMessage::Typed& t : message.typed) {
        kept["typed"].push_back(
            {{"set", t.set}, {"occurrence", t.occurrence}, {"field", t.field}, {"value", t.value}});
    }
    if (!message.flagged.empty()) {
        kept["flagged"] = message.flagged;
    }
    for (const FieldValue& v : message.savedAs) {
        kept["savedAs"].push_back({v.place, v.value});
    }
    if (!message.lead.empty()) {
        kept["lead"] = message.lead;
        kept["leadUtf16"] = message.leadUtf16;
    }
    if (message.lineEnd != "\n") {
        kept["lineEnd"] = message.lineEnd;
    }
    std::ofstream(file, std::ios::binary) << kept.dump(2) << "\n";
}

} // namespace E2e
