// Loader of the definition file format (see formsengine/README.md).
#include "formsengine/catalogue/DefLoader.h"

#include "base/engine/EngineException.h"
#include "formsengine/catalogue/DefLexer.h"
#include "formsengine/catalogue/SetParts.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace Forms::Engine::Cat {

namespace fs = std::filesystem;

namespace {

// Largest definition file ReadTextFile accepts: 16 MiB.
constexpr std::uintmax_t kMaxDefinitionFile = 16u << 20;

[[noreturn]] void Fail(const std::string& file, int line, const std::string& what)
{
    throw Exception(kDataError, "Engine data error: " + file + ":" + std::to_string(line) + ": " + what);
}

// std::stoi throws invalid_argument or out_of_range, both of them logic_error; "12x" parses 12
// with used=2, not 3, and is rejected as well.
int ToInt(const std::string& text, const std::string& file, int line)
{
    try {
        std::size_t used = 0;
        int v = std::stoi(text, &used);
        if (used != text.size()) {
            Fail(file, line, "not a number: " + text);
        }
        return v;
    } catch (const std::logic_error&) {
        Fail(file, line, "not a number: " + text);
    }
}

// Same checks as ToInt with a long; used for the bounds of numeric ranges.
long ToLong(const std::string& text, const std::string& file, int line)
{
    try {
        std::size_t used = 0;
        long v = std::stol(text, &used);
        if (used != text.size()) {
            Fail(file, line, "not a number: " + text);
        }
        return v;
    } catch (const std::logic_error&) {
        Fail(file, line, "not a number: " + text);
    }
}

// "when" of a conditional entry: "KEY", "KEY/field" or "KEY/field=value".
Condition ReadCondition(const DefLine& l, char occurrence, const std::string& file)
{
    // Examples: "POS/3=N" gives setKey POS, field 3, value "N"; "POS" gives only setKey; "POS/3"
    // gives no value. "when" is allowed only together with occ=C.
    Condition c;
    std::string when = l.Attr("when");
    if (occurrence != 'C') {
        if (!when.empty()) {
            Fail(file, l.number, "when needs occ=C");
        }
        return c;
    }
    if (when.empty()) {
        Fail(file, l.number, "occ=C needs when");
    }
    std::size_t slash = when.find('/');
    c.setKey = when.substr(0, slash);
    if (slash != std::string::npos) {
        // The '=' is searched only after the slash, so the field text is what lies between them.
        std::size_t equals = when.find('=', slash);
        c.field = ToInt(
            when.substr(slash + 1, equals == std::string::npos ? std::string::npos : equals - slash - 1),
            file, l.number);
        // Field 0 or a negative field is rejected; "POS/x" already failed in ToInt.
        if (c.field < 1) {
            Fail(file, l.number, "bad field in when");
        }
        if (equals != std::string::npos) {
            c.value = when.substr(equals + 1);
        }
    }
    return c;
}

// A missing or empty attribute gives the fallback; otherwise it must be one letter of allowed, so
// "occ=MO" fails.
char Letter(const DefLine& l, const std::string& key, char fallback, const std::string& allowed,
            const std::string& file)
{
    std::string v = l.Attr(key);
    if (v.empty()) {
        return fallback;
    }
    if (v.size() != 1 || allowed.find(v[0]) == std::string::npos) {
        Fail(file, l.number, key + " must be one of " + allowed);
    }
    return v[0];
}

// words[0] always exists, because LexDefinitions rejects lines without a keyword.
const std::string& Word(const DefLine& l, std::size_t i, const std::string& file)
{
    if (i >= l.words.size()) {
        Fail(file, l.number, "missing argument of " + l.words[0]);
    }
    return l.words[i];
}

// ORs one class bit per letter: "AN" gives kCharUpper|kCharDigit; an empty string gives 0.
int CharBitsOf(const std::string& letters, const std::string& file, int line)
{
    int bits = 0;
    for (char c : letters) {
        switch (c) {
        case 'A':
            bits |= kCharUpper;
            break;
        case 'N':
            bits |= kCharDigit;
            break;
        case 'B':
            bits |= kCharBlank;
            break;
        case 'S':
            bits |= kCharSpecial;
            break;
        case 'L':
            bits |= kCharLower;
            break;
        case 'F':
            bits |= kCharFree;
            break;
        default:
            Fail(file, line, std::string("unknown character class ") + c);
        }
    }
    return bits;
}

// A template line declares one message; every other line holds keyword-value pairs, possibly
// several per line, such as "package P1 baseline B".
void ReadPackageHeader(const std::string& folder, Package& pkg)
{
    const std::string file = "package.def";
    auto lines = LexDefinitions(ReadTextFile(folder + "/" + file), file);
    for (const auto& l : lines) {
        const std::string& kw = l.words[0];
        if (kw == "template") {
            TemplateDecl t;
            t.identifier = Word(l, 1, file);
            t.file = l.Attr("file");
            // IsSafeName rejects '/', a leading '.' and any character outside letters, digits,
            // '.', '_' and '-', so the file name cannot point outside the package folder.
            if (!IsSafeName(t.file)) {
                Fail(file, l.number, "template file name missing or not allowed");
            }
            t.name = l.Attr("name", t.identifier);
            t.description = l.Attr("description");
            t.classification = l.Has("classification") ? ToInt(l.Attr("classification"), file, l.number) : 0;
            t.prepare = Letter(l, "prepare", 'Y', "YN", file);
            t.startDate = l.Attr("sdate", "0");
            t.endDate = l.Attr("edate", "0");
            // Template identifiers must be unique within a package; FindTemplate sees only the
            // templates pushed so far.
            if (pkg.FindTemplate(t.identifier)) {
                Fail(file, l.number, "template listed twice: " + t.identifier);
            }
            pkg.templates.push_back(std::move(t));
            continue;
        }
        if (l.words.size() % 2 != 0) {
            Fail(file, l.number, "expected keyword and value pairs");
        }
        for (std::size_t i = 0; i < l.words.size(); i += 2) {
            const std::string& key = l.words[i];
            const std::string& value = l.words[i + 1];
            if (key == "package") {
                pkg.id = value;
            } else if (key == "name") {
                pkg.name = value;
            } else if (key == "version") {
                pkg.version = value;
            } else if (key == "comment") {
                pkg.comment = value;
            } else if (key == "standard") {
                pkg.standard = value;
            } else if (key == "baseline") {
                pkg.baseline = value;
            } else if (key == "urn") {
                pkg.urn = value;
            } else if (key == "msgid-standard") {
                pkg.msgidStandard = value;
            } else if (key == "msgid-version") {
                pkg.msgidVersion = value;
            } else if (key == "nodata") {
                pkg.noData = value;
            } else if (key == "language") {
                pkg.language = value;
            } else if (key == "exportable") {
                pkg.exportable = value != "no";
            } else {
                Fail(file, l.number, "unknown keyword " + key);
            }
        }
    }
    if (!IsSafeName(pkg.id)) {
        Fail(file, 1, "package identifier missing or not allowed");
    }
    if (pkg.baseline.empty()) {
        Fail(file, 1, "package has no baseline");
    }
    if (pkg.standard.empty()) {
        pkg.standard = "ADATP3";
    }
    // The standard must be one of the names StandardCodeOf knows; otherwise -1 comes back and
    // loading fails.
    pkg.standardCode = StandardCodeOf(pkg.standard);
    if (pkg.standardCode < 0) {
        Fail(file, 1, "unknown standard " + pkg.standard);
    }
    // nodata must hold exactly one character after reading.
    if (pkg.noData.size() != 1) {
        Fail(file, 1, "nodata must be one character");
    }
}

// A "format" line opens a format; the value, range, pattern and comp lines that follow add to the
// format opened last.
void ReadFormats(const std::string& folder, Package& pkg)
{
    const std::string file = "formats.def";
    auto lines = LexDefinitions(ReadTextFile(folder + "/" + file), file);
    Format* current = nullptr;
    for (const auto& l : lines) {
        const std::string& kw = l.words[0];
        if (kw == "format") {
            Format f;
            f.id = Word(l, 1, file);
            if (pkg.formats.count(f.id)) {
                Fail(file, l.number, "format defined twice: " + f.id);
            }
            f.num = l.Attr("num");
            f.name = l.Attr("name", f.id);
            f.kind = Letter(l, "kind", 'A', "ACF", file);
            f.check = Letter(l, "check", 'X', "LNPX", file);
            f.minLength = l.Has("min") ? ToInt(l.Attr("min"), file, l.number) : 0;
            f.maxLength = l.Has("max") ? ToInt(l.Attr("max"), file, l.number) : 0;
            // A max of 0 means no upper limit, so min is compared with max only when max is set:
            // min=3 max=0 passes, min=3 max=2 fails.
            if (f.minLength < 0 || f.maxLength < 0 || (f.maxLength && f.minLength > f.maxLength)) {
                Fail(file, l.number, "bad length limits");
            }
            // When chars is not given, free text formats (kind F) take F and all others take ANBS.
            f.chars = CharBitsOf(l.Attr("chars", f.kind == 'F' ? "F" : "ANBS"), file, l.number);
            f.explanation = l.Attr("explanation");
            f.definition = l.Attr("definition");
            if (l.Has("vmf")) {
                std::string v = l.Attr("vmf");
                // "N12" means a numeric field of 12 bits and "A8" one of 8 characters; N allows 1
                // to 32, A allows up to 1024.
                if (v.size() < 2 || (v[0] != 'N' && v[0] != 'A')) {
                    Fail(file, l.number, "vmf must be N<bits> or A<chars>");
                }
                f.vmfKind = v[0];
                f.vmfWidth = ToInt(v.substr(1), file, l.number);
                if (f.vmfWidth < 1 || (f.vmfKind == 'N' && f.vmfWidth > 32) || f.vmfWidth > 1024) {
                    Fail(file, l.number, "vmf width out of range");
                }
            }
            // The pointer stays valid while later formats are added, because std::map does not
            // move its nodes on emplace.
            current = &pkg.formats.emplace(f.id, std::move(f)).first->second;
            continue;
        }
        if (!current) {
            Fail(file, l.number, kw + " outside a format");
        }
        if (kw == "value") {
            // The code comes first; the optional meaning is the third word, or empty.
            current->values.push_back({Word(l, 1, file), l.words.size() > 2 ? l.words[2] : std::string()});
        } else if (kw == "range") {
            NumericRange r;
            r.lowText = Word(l, 1, file);
            r.highText = Word(l, 2, file);
            r.low = ToLong(r.lowText, file, l.number);
            r.high = ToLong(r.highText, file, l.number);
            if (r.low > r.high) {
                Fail(file, l.number, "range low above high");
            }
            r.description = l.words.size() > 3 ? l.words[3] : std::string();
            r.unit = l.words.size() > 4 ? l.words[4] : std::string();
            current->ranges.push_back(std::move(r));
        } else if (kw == "pattern") {
            current->pattern = Word(l, 1, file);
            try {
                // The regex is compiled once at load; a pattern that does not compile makes the
                // whole package fail to load.
                current->compiled = std::make_shared<const boost::regex>(current->pattern);
            } catch (const boost::regex_error& e) {
                Fail(file, l.number, std::string("bad pattern: ") + e.what());
            }
        } else if (kw == "comp") {
            Component c;
            c.number = ToInt(Word(l, 1, file), file, l.number);
            c.format = Word(l, 2, file);
            c.name = l.Attr("name", c.format);
            c.occurrence = Letter(l, "occ", 'M', "MOC", file);
            // Components must be numbered 1, 2, 3 in the order they are listed; a gap or a repeat
            // fails.
            if (c.number != static_cast<int>(current->components.size()) + 1) {
                Fail(file, l.number, "components must be numbered 1, 2, ... in order");
            }
            current->components.push_back(std::move(c));
        } else {
            Fail(file, l.number, "unknown keyword " + kw);
        }
    }
    // These checks run only after the whole file, because a component may name a format defined
    // further down; the line is reported as 0. Each component format must be plain (kind A) with
    // min equal to max and greater than 0.
    for (const auto& [id, f] : pkg.formats) {
        if (f.kind == 'C' && f.components.empty()) {
            Fail(file, 0, "composite format without components: " + id);
        }
        for (const auto& c : f.components) {
            const Format* cf = pkg.FindFormat(c.format);
            if (!cf || cf->kind != 'A') {
                Fail(file, 0, "component format of " + id + " missing or not plain: " + c.format);
            }
            if (cf->maxLength == 0 || cf->minLength != cf->maxLength) {
                Fail(file, 0, "component format " + c.format + " must have a fixed length");
            }
        }
        // Each check kind needs its data: L needs values, N needs ranges, P needs a compiled
        // pattern.
        if (f.check == 'L' && f.values.empty()) {
            Fail(file, 0, "coded format without values: " + id);
        }
        if (f.check == 'N' && f.ranges.empty()) {
            Fail(file, 0, "numeric format without ranges: " + id);
        }
        if (f.check == 'P' && !f.compiled) {
            Fail(file, 0, "pattern format without pattern: " + id);
        }
    }
}

// Works line by line with state: the set opened last, and whether a group is open (group > 0)
// together with its repeat limit.
void ReadSets(const std::string& folder, Package& pkg)
{
    const std::string file = "sets.def";
    auto lines = LexDefinitions(ReadTextFile(folder + "/" + file), file);
    SetDef* current = nullptr;
    int group = 0;
    int groupMax = 0;
    for (const auto& l : lines) {
        const std::string& kw = l.words[0];
        if (kw == "set") {
            if (group) {
                Fail(file, l.number, "group not closed");
            }
            SetDef s;
            s.key = Word(l, 1, file);
            if (pkg.sets.count(s.key)) {
                Fail(file, l.number, "set defined twice: " + s.key);
            }
            s.longName = l.Attr("long", s.key);
            // The word "columnar" anywhere after the key marks a columnar set; other extra words
            // are ignored.
            s.columnar = std::find(l.words.begin() + 2, l.words.end(), "columnar") != l.words.end();
            current = &pkg.sets.emplace(s.key, std::move(s)).first->second;
            continue;
        }
        if (!current) {
            Fail(file, l.number, kw + " outside a set");
        }
        if (kw == "group") {
            if (group) {
                Fail(file, l.number, "nested group");
            }
            group = ToInt(Word(l, 1, file), file, l.number);
            // When max is not given, a group may repeat up to 99 times.
            groupMax = l.Has("max") ? ToInt(l.Attr("max"), file, l.number) : 99;
            if (group < 1 || groupMax < 1) {
                Fail(file, l.number, "bad group");
            }
            // Each group of a set has its own number: two groups side by side stay apart.
            for (const auto& f : current->fields) {
                if (f.group == group) {
                    Fail(file, l.number, "group number used twice in set " + current->key);
                }
            }
        } else if (kw == "endgroup") {
            if (!group) {
                Fail(file, l.number, "endgroup without group");
            }
            group = 0;
        } else if (kw == "field") {
            FieldEntry f;
            f.position = ToInt(Word(l, 1, file), file, l.number);
            f.format = Word(l, 2, file);
            if (!pkg.FindFormat(f.format)) {
                Fail(file, l.number, "unknown format " + f.format);
            }
            f.key = l.Attr("key");
            f.name = l.Attr("name", pkg.FindFormat(f.format)->name);
            f.occurrence = Letter(l, "occ", 'O', "MOC", file);
            f.condition = ReadCondition(l, f.occurrence, file);
            f.descriptor = l.Attr("desc");
            f.fname = l.Attr("fname");
            f.conceptText = l.Attr("concept");
            f.defaultText = l.Attr("default");
            f.explanation = l.Attr("explanation");
            f.definition = l.Attr("definition");
            f.description = l.Attr("description");
            // The column header falls back to the descriptor, then to the field name; only
            // columnar sets check it.
            f.column = l.Attr("column", f.descriptor.empty() ? f.name : f.descriptor);
            if (current->columnar &&
                (f.column.empty() || f.column.find_first_of("/\n") != std::string::npos ||
                 f.column.back() == ' ')) {
                Fail(file, l.number,
                     "a column header needs text without \"/\", a line break or a blank at its end");
            }
            f.group = group;
            f.groupMax = group ? groupMax : 0;
            // A position must repeat the previous one (an alternative) or follow it by one:
            // 1,2,2,3 passes, 1,3 fails. The first field may be 0 or 1, and 0 is then rejected
            // below.
            int last = current->fields.empty() ? 0 : current->fields.back().position;
            if (f.position != last && f.position != last + 1) {
                Fail(file, l.number, "field positions must follow each other");
            }
            if (f.position < 1) {
                Fail(file, l.number, "bad field position");
            }
            // Two fields at the same position are alternatives, so both must have the same group
            // number (or both 0).
            if (!current->fields.empty() && current->fields.back().position == f.position &&
                current->fields.back().group != group) {
                Fail(file, l.number, "alternatives must stand in the same group");
            }
            // A "fixed" attribute records the text for this position; the marker is the first
            // character of "marker", or a blank when marker is empty or missing.
            if (l.Has("fixed")) {
                current->fixed.push_back(
                    {f.position, l.Attr("marker", " ").empty() ? ' ' : l.Attr("marker")[0], l.Attr("fixed")});
            }
            current->fields.push_back(std::move(f));
        } else {
            Fail(file, l.number, "unknown keyword " + kw);
        }
    }
    if (group) {
        Fail(file, 0, "group not closed at the end of the file");
    }
    // A columnar set is one row: every field must share one non-zero group number. An empty set
    // fails too.
    for (const auto& [key, set] : pkg.sets) {
        const auto& fields = set.fields;
        const bool oneGroup =
            !fields.empty() && std::all_of(fields.begin(), fields.end(), [&](const auto& f) {
                return f.group != 0 && f.group == fields.front().group;
            });
        if (set.columnar && !oneGroup) {
            Fail(file, 0, "the fields of columnar set " + key + " must form one group (a row)");
        }
    }
}

// Supplies the FREETEXT format and the AMPN, NARR, RMKS and UNRECOG sets when the package does not
// define them; a definition of the package's own wins. Binary packages also get a VMF width of
// A1024.
void AddBuiltInFreeTextSets(Package& pkg)
{
    if (!pkg.FindFormat("FREETEXT")) {
        Format f;
        f.id = "FREETEXT";
        f.num = "FREETEXT";
        f.name = "FREE TEXT";
        f.kind = 'F';
        f.minLength = 1;
        f.chars = kCharFree;
        if (pkg.IsBinary()) {
            f.vmfKind = 'A';
            f.vmfWidth = 1024;
        }
        pkg.formats.emplace(f.id, std::move(f));
    }
    for (const char* key : {"AMPN", "NARR", "RMKS", "UNRECOG"}) {
        if (pkg.FindSet(key)) {
            continue;
        }
        SetDef s;
        s.key = key;
        // Any key not matched above, which here is only UNRECOG, gets "UNRECOGNISED SET".
        s.longName = key == std::string("AMPN")   ? "AMPLIFICATION"
                     : key == std::string("NARR") ? "NARRATIVE"
                     : key == std::string("RMKS") ? "REMARKS"
                                                  : "UNRECOGNISED SET";
        FieldEntry f;
        f.position = 1;
        f.format = "FREETEXT";
        f.key = "FREETEXT/001";
        f.name = "FREE TEXT";
        f.occurrence = 'M';
        s.fields.push_back(std::move(f));
        pkg.sets.emplace(key, std::move(s));
    }
}

// Reads one message file into entries: set lines, and start/end pairs marking nested segments.
// Each start and end point at their partner by 1-based entry number, and each entry names the
// start that encloses it.
void ReadMessage(const std::string& folder, const TemplateDecl& decl, Package& pkg)
{
    const std::string& file = decl.file;
    auto lines = LexDefinitions(ReadTextFile(folder + "/" + file), file);
    MessageDef m;
    // Holds the 1-based number of each open start; m.Count() read just after the push gives that
    // number.
    std::vector<int> open; // stack of "(START)" numbers
    MessageEntry* last = nullptr;
    for (const auto& l : lines) {
        const std::string& kw = l.words[0];
        if (kw == "message") {
            m.identifier = Word(l, 1, file);
            m.longName = l.Attr("long", decl.description);
            m.remarks = l.Has("remarks") ? ToInt(l.Attr("remarks"), file, l.number) : 0;
        } else if (kw == "pseudo") {
            PseudoSet p;
            p.number = ToInt(Word(l, 1, file), file, l.number);
            p.key = Word(l, 2, file);
            p.longName = l.words.size() > 3 ? l.words[3] : p.key;
            // Only the numbers 995 to 998 are accepted for pseudo sets.
            if (p.number < 995 || p.number > 998) {
                Fail(file, l.number, "pseudo set numbers are 995 to 998");
            }
            m.pseudo.push_back(std::move(p));
        } else if (kw == "set" || kw == "start") {
            MessageEntry e;
            e.kind = kw == "set" ? EntryKind::Set : EntryKind::Start;
            e.key = kw == "set" ? Word(l, 1, file) : "(START)";
            if (e.kind == EntryKind::Set && !pkg.FindSet(e.key)) {
                Fail(file, l.number, "unknown set " + e.key);
            }
            e.occurrence = Letter(l, "occ", 'O', "MOC", file);
            e.condition = ReadCondition(l, e.occurrence, file);
            // A condition must name a set of this package, and its field must not exceed that
            // set's PositionCount.
            if (!e.condition.Empty() &&
                (!pkg.FindSet(e.condition.setKey) ||
                 e.condition.field > pkg.FindSet(e.condition.setKey)->PositionCount())) {
                Fail(file, l.number, "when names no set or field of the package");
            }
            e.alternative = Letter(l, "alt", ' ', "ABCDEFGH", file);
            // Extra words start after the key for a set line and after the keyword for a start
            // line; only "rpt" is accepted.
            for (std::size_t i = e.kind == EntryKind::Set ? 2 : 1; i < l.words.size(); ++i) {
                if (l.words[i] == "rpt") {
                    e.repeatable = true;
                } else {
                    Fail(file, l.number, "unknown word " + l.words[i]);
                }
            }
            if (l.Has("max")) {
                e.maxRepeat = ToInt(l.Attr("max"), file, l.number);
                // max is allowed only on repeatable entries and must be at least 2.
                if (!e.repeatable || e.maxRepeat < 2) {
                    Fail(file, l.number, "max needs rpt and at least 2");
                }
            }
            e.longName = l.Attr("long", e.kind == EntryKind::Set ? pkg.FindSet(e.key)->longName : "");
            e.description = l.Attr("description");
            // parent is the number of the innermost open start, or 0 at the top level.
            e.parent = open.empty() ? 0 : open.back();
            m.entries.push_back(std::move(e));
            if (kw == "start") {
                open.push_back(m.Count());
            }
            last = &m.entries.back();
        } else if (kw == "end") {
            if (open.empty()) {
                Fail(file, l.number, "end without start");
            }
            MessageEntry e;
            e.kind = EntryKind::End;
            e.key = "(END)";
            e.partner = open.back();
            open.pop_back();
            e.parent = open.empty() ? 0 : open.back();
            // If the start was the last entry, the segment would be empty: start at 4, end at
            // once, and partner 4 equals Count 4.
            if (e.partner == m.Count()) {
                Fail(file, l.number, "empty segment");
            }
            m.entries.push_back(std::move(e));
            // Links both ends to each other: with a start at 3, a set at 4 and an end at 5, the
            // end's partner is 3 and entries[2].partner becomes 5.
            m.entries[static_cast<std::size_t>(m.entries.back().partner - 1)].partner = m.Count();
            // Clearing last makes a "fixed" line after "end" fail.
            last = nullptr;
        } else if (kw == "fixed") {
            if (!last || last->kind != EntryKind::Set) {
                Fail(file, l.number, "fixed must follow a set line");
            }
            FixedValue f;
            f.position = ToInt(Word(l, 1, file), file, l.number);
            f.text = Word(l, 2, file);
            std::string marker = l.Attr("marker");
            f.marker = marker.empty() ? ' ' : marker[0];
            // A fixed position must lie within the set named by the preceding set line, from 1 to
            // its PositionCount.
            if (f.position < 1 || f.position > pkg.FindSet(last->key)->PositionCount()) {
                Fail(file, l.number, "fixed position outside the set");
            }
            last->fixed.push_back(std::move(f));
        } else {
            Fail(file, l.number, "unknown keyword " + kw);
        }
    }
    if (!open.empty()) {
        Fail(file, 0, "segment not closed");
    }
    // The file's message line must name the same identifier as the template line in package.def
    // that points to this file.
    if (m.identifier != decl.identifier) {
        Fail(file, 0, "message identifier differs from the package's template line: " + decl.identifier);
    }
    if (m.entries.empty()) {
        Fail(file, 0, "message without sets");
    }
    // Two template files that declare the same identifier are rejected here.
    if (pkg.messages.count(m.identifier)) {
        Fail(file, 0, "message defined twice: " + m.identifier);
    }
    pkg.messages.emplace(m.identifier, std::move(m));
}

void ReadState(const std::string& folder, Package& pkg)
{
    const std::string file = "state.def";
    if (!fs::exists(folder + "/" + file)) {
        return;
    }
    auto lines = LexDefinitions(ReadTextFile(folder + "/" + file), file);
    for (const auto& l : lines) {
        const std::string& kw = l.words[0];
        if (kw == "active") {
            pkg.active = Word(l, 1, file) != "no";
        } else if (kw == "template") {
            // State of a template that no longer exists is dropped quietly (packages get replaced).
            for (auto& t : pkg.templates) {
                // Word fails on a template line without an identifier even when no templates
                // exist… no: the loop runs only for existing templates, so with no templates such
                // a line is not checked.
                if (t.identifier != Word(l, 1, file)) {
                    continue;
                }
                // When state is not given, the template's existing state is still checked against
                // 1 to 3.
                if (l.Has("state")) {
                    t.state = ToInt(l.Attr("state"), file, l.number);
                }
                if (t.state < 1 || t.state > 3) {
                    Fail(file, l.number, "state must be 1, 2 or 3");
                }
                // Each setting keeps its value from package.def unless state.def gives it again.
                t.prepare = Letter(l, "prepare", t.prepare, "YN", file);
                t.startDate = l.Attr("sdate", t.startDate);
                t.endDate = l.Attr("edate", t.endDate);
                t.classification = l.Has("classification") ? ToInt(l.Attr("classification"), file, l.number)
                                                           : t.classification;
            }
        } else {
            Fail(file, l.number, "unknown keyword " + kw);
        }
    }
}

} // namespace

// Each standard has its own bit (1 to 64); an unknown name gives -1.
int StandardCodeOf(const std::string& standard)
{
    static const std::pair<const char*, int> codes[] = {{"ADATP3", 1},  {"SCODAF", 2}, {"USMTF", 4},
                                                        {"ADFORMS", 8}, {"VMF", 16},   {"OTHGOLD", 32},
                                                        {"TEDIR", 64}};
    for (const auto& [name, code] : codes) {
        if (standard == name) {
            return code;
        }
    }
    return -1;
}

// Accepts 1 to 64 characters of letters, digits, '.', '_' or '-', not starting with '.'.
bool IsSafeName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name[0] == '.') {
        return false;
    }
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The size is checked before reading, so a file over the limit is never loaded; binary mode keeps
// the bytes unchanged, including '\r'.
std::string ReadTextFile(const std::string& path)
{
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) {
        throw Exception(kDataError, "Engine data error: cannot read " + path);
    }
    if (size > kMaxDefinitionFile) {
        throw Exception(kDataError, "Engine data error: file too large: " + path);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Exception(kDataError, "Engine data error: cannot read " + path);
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The order matters: formats come before sets because fields name formats; the built-in sets are
// added before LayOutSet and the messages, so messages may name AMPN and the others; state comes
// last so it overrides the template settings of package.def.
Package LoadPackage(const std::string& folder)
{
    Package pkg;
    pkg.folder = folder;
    ReadPackageHeader(folder, pkg);
    ReadFormats(folder, pkg);
    ReadSets(folder, pkg);
    AddBuiltInFreeTextSets(pkg);
    for (auto& [key, set] : pkg.sets) {
        LayOutSet(set, pkg);
    }
    for (const auto& t : pkg.templates) {
        ReadMessage(folder, t, pkg);
    }
    ReadState(folder, pkg);
    return pkg;
}

} // namespace Forms::Engine::Cat
