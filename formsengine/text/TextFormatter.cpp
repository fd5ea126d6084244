// ADatP-3 text formatter.
#include "formsengine/text/TextFormatter.h"

#include "base/text/TextDecoding.h"
#include "formsengine/core/SetLayout.h"
#include "formsengine/text/LineWidth.h"
#include "formsengine/text/NodeBuild.h"
#include "formsengine/text/SoftBreak.h"
#include "formsengine/text/TextParser.h"

#include <algorithm>
#include <optional>

namespace Forms::Engine {

namespace {

constexpr std::size_t kMaxLine = 69;      // line length in characters with the 69-column option
constexpr std::size_t kFreeTextHead = 10; // free text begins on the line when this much of it fits

struct Item
{
    std::string text;
    bool present = false;
    bool mandatory = false;
    bool freeText = false;
    bool rest = false; // the text runs to the end of its set and may hold "/" and line breaks
    int position = 0;  // its field position in the set, 0 when its entry is unknown
    std::string descriptor;
    const MtfNode* node = nullptr;
};

class Formatter
{
public:
    Formatter(const TypeView& type, const FormatOptions& options) : type_(type), options_(options) {}

    void List(const MtfNode* node)
    {
        if (node && node->GetType() != kMtfSet && node->GetType() != kMtfSegment) {
            Fields(node);
            return;
        }
        for (; node; node = node->next) {
            if (node->GetType() == kMtfSegment) {
                const std::size_t before = out.writtenNodes;
                List(node->GetFirstChild());
                out.writtenNodes += out.writtenNodes != before ? 1 : 0;
            } else if (node->GetType() == kMtfSet) {
                Set(node);
            }
        }
    }

    // One set or segment, its following siblings left out.
    void Alone(const MtfNode* node)
    {
        if (node->GetType() == kMtfSegment) {
            List(node->GetFirstChild());
            out.writtenNodes += out.writtenNodes != 0 ? 1 : 0;
        } else if (node->GetType() == kMtfSet) {
            Set(node);
        }
    }

    FormatOutput out;

private:
    // Records where the node's text lies, when spans are asked for (and, when only listed nodes
    // are, the node is one of them).
    void Place(const MtfNode* node, const NodeSpan& span)
    {
        if (!options_.spans || !placesInSet_) {
            return;
        }
        if (!options_.spansOfListedNodesOnly) {
            (*options_.spans)[node] = span;
        } else if (const auto listed = options_.spans->find(node); listed != options_.spans->end()) {
            listed->second = span;
        }
    }

    // A bare list of fields and groups (copy of a part of a set).
    void Fields(const MtfNode* node)
    {
        std::string line;
        bool first = true;
        auto add = [&](const MtfNode* f) {
            Written(f);
            std::string t = FieldText(f);
            if (t.empty()) {
                t = type_.Pkg().noData;
                out.insertedNoData = true;
            }
            Check(t, false, "");
            line += (first ? "" : "/") + t;
            first = false;
        };
        for (; node; node = node->next) {
            if (node->GetType() == kMtfFieldGroup) {
                for (const MtfNode* c = node->GetFirstChild(); c; c = c->next) {
                    add(c);
                }
            } else {
                add(node);
            }
        }
        out.text += line;
    }

    // Counts a field node the text shows, with its sub-fields, and its field group the first time.
    void Written(const MtfNode* field)
    {
        if (!field) {
            return;
        }
        out.writtenNodes += 1;
        for (const MtfNode* c = field->GetFirstChild(); c; c = c->next) {
            out.writtenNodes += 1;
        }
        const MtfNode* group = field->parent;
        if (group && group->GetType() == kMtfFieldGroup && group != lastGroup_) {
            out.writtenNodes += 1;
            lastGroup_ = group;
        }
    }

    // where: "<set> field <position>", named with the value when it cannot be written.
    void Check(const std::string& t, bool rest, const std::string& where)
    {
        // Text that holds a soft break would lose it when read back.
        bool lost = t.find(kSoftBreak) != std::string::npos;
        // Only a text running to the end of its set may hold "/" and line breaks; a "/" at either
        // end of it would touch a field separator and form "//".
        bool slashAtEnd = !t.empty() && (t.front() == '/' || t.back() == '/');
        lost = lost || t.find("//") != std::string::npos || slashAtEnd ||
               (!rest && (t.find('/') != std::string::npos || t.find('\n') != std::string::npos));
        // A character no message text holds (the rule every reader applies) would make the text
        // one that opens nowhere, and a carriage return is taken for part of a line end.
        lost = lost || t.find('\r') != std::string::npos ||
               TextConversion::FindRefusedCharacterInCodePage(t).has_value();
        if (!lost) {
            return;
        }
        out.notFormattable = true;
        if (!where.empty()) {
            out.refused.push_back(where + ": " + t);
        }
    }

    // The value, as the parser reads a field text (line breaks removed), begins with "DESC:" for
    // one of the set's descriptors.
    static bool StartsLikeDescriptor(const Cat::SetDef& def, const std::string& value)
    {
        std::string text = value;
        std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
        return LeadingDescriptor(def, text) != 0;
    }

    static std::string Where(const std::string& key, int position)
    {
        return position > 0 ? key + " field " + std::to_string(position) : std::string();
    }

    Item MakeItem(const MtfNode* node, const Cat::FieldEntry* entry)
    {
        Item it;
        it.node = node;
        it.present = node != nullptr;
        it.text = FieldText(node);
        if (entry) {
            it.mandatory = entry->occurrence == 'M';
            const Cat::Format* fmt = type_.FormatOf(*entry);
            it.freeText = fmt && fmt->kind == 'F';
            it.descriptor = entry->descriptor;
            it.position = entry->position;
        }
        return it;
    }

    const MtfNode* ChildAt(const MtfNode* parent, int setNumber, int position,
                           std::vector<const MtfNode*>& used)
    {
        for (const MtfNode* c = parent->GetFirstChild(); c; c = c->next) {
            if (c->GetType() == kMtfFieldGroup) {
                continue;
            }
            const Cat::FieldEntry* e = type_.FieldOf(setNumber, c->GetFieldNumber());
            if (e && e->position == position && std::find(used.begin(), used.end(), c) == used.end()) {
                used.push_back(c);
                return c;
            }
        }
        return nullptr;
    }

    void Set(const MtfNode* set)
    {
        // With only listed nodes asked for, a set not listed has no node listed: its nodes are not
        // looked up one by one.
        placesInSet_ = !options_.spans || !options_.spansOfListedNodesOnly || options_.spans->count(set) != 0;
        int n = set->GetSetNumber();
        std::string key = n == kUnrecognisedSet ? set->GetName() : type_.KeyOf(n);
        // The parser starts at the first set of the type: unrecognised sets before it would be lost,
        // unless each holds a key behind characters no set holds, which the parser reads as sets.
        if (n == kUnrecognisedSet &&
            ((!knownSeen_ && !HoldsStrayKey(key)) || !UnrecognisedNameParsesBack(key))) {
            out.notFormattable = true;
            out.refused.push_back("set not recognised: " + key);
        }
        const Cat::SetDef* def = type_.SetOf(n);
        if (def && def->columnar) {
            // A message is found at a line "KEY/": a table cannot be the first set.
            out.notFormattable = out.notFormattable || !knownSeen_;
            Columns(set, key, *def);
            return;
        }
        knownSeen_ = knownSeen_ || n != kUnrecognisedSet;
        std::vector<Item> items;
        std::size_t keep = 0; // items written even when empty
        std::vector<const MtfNode*> used;
        if (n == kUnrecognisedSet || !def) {
            for (const MtfNode* c = set->GetFirstChild(); c; c = c->next) {
                Item it = MakeItem(c, nullptr);
                it.freeText = true;
                it.rest = true;
                items.push_back(it);
            }
        } else {
            // Fields after a group are read from the end of the set, so once a group occurrence is
            // written, every field after it is written too.
            bool groupWritten = false;
            for (std::size_t pi = 0; pi < def->parts.size(); ++pi) {
                const Cat::LayoutPart& part = def->parts[pi];
                if (!part.group) {
                    const MtfNode* c = ChildAt(set, n, part.firstPosition, used);
                    const Cat::FieldEntry* e =
                        c ? type_.FieldOf(n, c->GetFieldNumber()) : FirstAt(*def, part.firstPosition);
                    items.push_back(MakeItem(c, e));
                    items.back().rest = def->lastTakesRest && pi + 1 == def->parts.size();
                    keep = groupWritten ? items.size() : keep;
                    continue;
                }
                for (const MtfNode* g = set->GetFirstChild(); g; g = g->next) {
                    if (g->GetType() != kMtfFieldGroup || PartOfChild(*def, g) != static_cast<int>(pi)) {
                        continue;
                    }
                    std::vector<const MtfNode*> groupUsed;
                    for (int p = part.firstPosition; p <= part.lastPosition; ++p) {
                        const MtfNode* c = ChildAt(g, n, p, groupUsed);
                        const Cat::FieldEntry* e =
                            c ? type_.FieldOf(n, c->GetFieldNumber()) : FirstAt(*def, p);
                        items.push_back(MakeItem(c, e));
                    }
                    groupWritten = true;
                }
            }
            for (const MtfNode* c = set->GetFirstChild(); c; c = c->next) {
                if (c->GetType() == kMtfFieldGroup) {
                    int part = PartOfChild(*def, c);
                    if (part < 0 || !def->parts[static_cast<std::size_t>(part)].group) {
                        out.notFormattable = true; // a group node that no group of the set takes
                    }
                } else if (std::find(used.begin(), used.end(), c) == used.end()) {
                    // Fields whose entry is unknown keep their place at the end.
                    items.push_back(MakeItem(c, nullptr));
                }
            }
        }
        while (items.size() > keep && items.back().text.empty() && !items.back().mandatory) {
            items.pop_back();
        }
        out.writtenNodes += 1;
        std::string line = key;
        for (std::size_t i = 0; i < items.size(); ++i) {
            Item& it = items[i];
            Written(it.node);
            if (it.text.empty()) {
                it.text = type_.Pkg().noData;
                out.insertedNoData = true;
            }
            Check(it.text, it.rest, Where(key, it.position));
            std::string field = it.text;
            bool named = options_.descriptors && !it.freeText && !it.descriptor.empty() &&
                         it.text != type_.Pkg().noData;
            if (!named && def && StartsLikeDescriptor(*def, it.text)) {
                // The reader would take the value's beginning for a descriptor: the field's own
                // descriptor before it is read instead, and without one it cannot be written.
                named = !it.descriptor.empty();
                if (!named) {
                    out.notFormattable = true;
                    out.refused.push_back(Where(key, it.position) + ": " + it.text);
                }
            }
            if (named) {
                field.insert(0, it.descriptor + ":");
            }
            // The set terminator "//" counts on the line of the last field.
            std::size_t after = i + 1 == items.size() ? 2 : 0;
            // The first field stays on the line of the set name, which is how a set is found.
            if (options_.max69Lines && i > 0) {
                const std::size_t width = LineWidth(field);
                const std::size_t head = it.freeText ? std::min(width, kFreeTextHead) : width;
                if (LastLineWidth(line) + 1 + head + after > kMaxLine) {
                    line += "\n";
                }
            }
            line += "/";
            NodeSpan span{lineNo_ + LinesIn(line) + 1, static_cast<int>(Tail(line)) + 1, 0};
            if (options_.max69Lines && it.freeText) {
                AppendWrapped(line, field, after);
            } else {
                line += field;
            }
            span.endColumn = span.startColumn + static_cast<int>(std::min(field.find('\n'), field.size()));
            if (it.node) {
                Place(it.node, span);
                if (it.node->parent && it.node->parent->GetType() == kMtfFieldGroup) {
                    Place(it.node->parent, span);
                }
            }
        }
        line += "//\n";
        Place(set, {lineNo_ + 1, 1, static_cast<int>(line.find('\n'))});
        lineNo_ += LinesIn(line);
        out.text += line;
    }

    // A columnar set: the key on its own line, then the column headers and one line per row, the
    // columns padded with blanks to a common width. With the 69-column option, columns are padded
    // only when every line then fits; a line still too long wraps with soft breaks.
    void Columns(const MtfNode* set, const std::string& key, const Cat::SetDef& def)
    {
        int n = set->GetSetNumber();
        int columns = def.PositionCount();
        std::vector<std::vector<Item>> rows(1);
        for (int p = 1; p <= columns; ++p) {
            Item h;
            h.text = FirstAt(def, p)->column;
            rows[0].push_back(h);
        }
        for (const MtfNode* g = set->GetFirstChild(); g; g = g->next) {
            if (g->GetType() != kMtfFieldGroup || PartOfChild(def, g) != 0) {
                out.notFormattable = true; // a field outside the rows has no place in the table
                continue;
            }
            std::vector<const MtfNode*> used;
            rows.emplace_back();
            for (int p = 1; p <= columns; ++p) {
                const MtfNode* c = ChildAt(g, n, p, used);
                Item it = MakeItem(c, c ? type_.FieldOf(n, c->GetFieldNumber()) : FirstAt(def, p));
                if (it.text.empty()) {
                    it.text = type_.Pkg().noData;
                    out.insertedNoData = true;
                }
                // Cells are cut at "/" and their trailing blanks are padding.
                Check(it.text, false, Where(key, p));
                out.notFormattable = out.notFormattable || it.text.back() == ' ';
                rows.back().push_back(it);
            }
        }
        std::vector<std::size_t> width(static_cast<std::size_t>(columns), 0);
        for (const auto& r : rows) {
            for (std::size_t c = 0; c < r.size(); ++c) {
                width[c] = std::max(width[c], LineWidth(r[c].text));
            }
        }
        std::size_t aligned = 2 + static_cast<std::size_t>(columns);
        for (std::size_t c = 0; c + 1 < width.size(); ++c) {
            aligned += width[c];
        }
        aligned += width.empty() ? 0 : width.back();
        bool pad = !options_.max69Lines || aligned <= kMaxLine;
        out.writtenNodes += 1;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            for (const Item& it : rows[r]) {
                Written(it.node);
            }
        }
        std::string text = key + "\n";
        int lineNo = lineNo_ + 2;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            std::string row;
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                const Item& it = rows[r][c];
                row += "/";
                if (options_.spans && it.node) {
                    NodeSpan span{lineNo, static_cast<int>(row.size()) + 1,
                                  static_cast<int>(row.size() + it.text.size()) + 1};
                    Place(it.node, span);
                    if (c == 0) {
                        Place(it.node->parent, span);
                    }
                }
                row += it.text;
                if (pad && c + 1 < rows[r].size()) {
                    row.append(width[c] - LineWidth(it.text), ' ');
                }
            }
            std::size_t reserve = r + 1 == rows.size() ? 2 : 0;
            std::string line;
            if (options_.max69Lines && LineWidth(row) + reserve > kMaxLine) {
                AppendWrapped(line, row, reserve);
            } else {
                line = row;
            }
            text += line + (r + 1 == rows.size() ? "//\n" : "\n");
            lineNo += 1 + LinesIn(line);
        }
        Place(set, {lineNo_ + 1, 1, static_cast<int>(key.size()) + 1});
        lineNo_ += LinesIn(text);
        out.text += text;
    }

    // Appends a free text so that no line passes kMaxLine characters, with room for reserve more
    // characters on its last line. Lines of the text longer than that are broken by soft breaks
    // (kSoftBreak: the parser removes them), after a blank where there is one, else inside a word,
    // always between two user-perceived characters (WrapCut).
    void AppendWrapped(std::string& line, const std::string& text, std::size_t reserve)
    {
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] == '\n') {
                line += '\n';
                ++i;
                continue;
            }
            const std::size_t hardEnd = std::min(text.find('\n', i), text.size());
            const std::string_view rest = std::string_view(text).substr(i, hardEnd - i);
            const std::size_t used = LastLineWidth(line);
            const std::size_t room = kMaxLine - std::min(used, kMaxLine);
            const std::size_t need = LineWidth(rest) + (hardEnd == text.size() ? reserve : 0);
            if (need <= room) {
                line += rest;
                i = hardEnd;
                continue;
            }
            // The soft break's leading blank takes the last place of the line. A character wider
            // than a line that holds nothing else is cut, rather than wrapped without end.
            const std::size_t fits = room > 1 ? room - 1 : 0;
            const std::size_t piece = WrapCut(rest, fits, used <= 1);
            line += rest.substr(0, piece);
            line += kSoftBreak;
            i += piece;
        }
    }

    // The name of an unrecognised set must read back as a set name that is not one of the type's.
    // The reader takes everything up to a set's first "/" for its name, so any printable line
    // reads back as written; a line of blanks only is skipped by the reader, and a control
    // character other than a tab or a "/" is no part of a name.
    bool UnrecognisedNameParsesBack(const std::string& name) const
    {
        // A line the reader found before a set's name stays in the name, on a line of its own.
        std::size_t lineStart = 0;
        while (true) {
            const std::size_t nl = std::min(name.find('\n', lineStart), name.size());
            const std::string_view line = std::string_view(name).substr(lineStart, nl - lineStart);
            if (line.find_first_not_of(" \t") == std::string_view::npos ||
                !std::all_of(line.begin(), line.end(), [](char c) {
                    const auto u = static_cast<unsigned char>(c);
                    return (u >= 0x20 || c == '\t') && u != 0x7F && c != '/';
                })) {
                return false;
            }
            if (nl == name.size()) {
                break;
            }
            lineStart = nl + 1;
        }
        if (!keys_) {
            keys_ = KnownKeys(type_);
        }
        return std::find(keys_->begin(), keys_->end(), name) == keys_->end();
    }

    // A one-line name that holds one of the type's keys behind characters no set holds.
    bool HoldsStrayKey(const std::string& name) const
    {
        if (!keys_) {
            keys_ = KnownKeys(type_);
        }
        return name.find('\n') == std::string::npos && StrayKeyLead(name, 0, *keys_) != 0;
    }

    static int LinesIn(const std::string& text)
    {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    // The bytes after the line's last line break: where a span's column starts.
    static std::size_t Tail(const std::string& line)
    {
        std::size_t nl = line.rfind('\n');
        return nl == std::string::npos ? line.size() : line.size() - nl - 1;
    }

    static const Cat::FieldEntry* FirstAt(const Cat::SetDef& def, int position)
    {
        for (const auto& f : def.fields) {
            if (f.position == position) {
                return &f;
            }
        }
        return nullptr;
    }

    const TypeView& type_;
    FormatOptions options_;
    mutable std::optional<std::vector<std::string>> keys_;
    bool knownSeen_ = false;
    bool placesInSet_ = true; // whether the nodes of the set being written are looked up for places
    int lineNo_ = 0;          // lines written so far
    const MtfNode* lastGroup_ = nullptr; // the field group counted last (its fields come together)
};

// The nodes of the sibling list from first, all below them included.
std::size_t CountNodes(const MtfNode* first)
{
    std::size_t count = 0;
    for (const MtfNode* n = first; n; n = n->next) {
        count += 1 + CountNodes(n->GetFirstChild());
    }
    return count;
}

} // namespace

FormatOutput FormatText(const TypeView& type, const MtfNode* first, const FormatOptions& options)
{
    Formatter f(type, options);
    f.List(first);
    return std::move(f.out);
}

namespace {

std::uint64_t Measure(const FormatOutput& out, std::size_t nodes)
{
    return out.text.size() + (nodes - std::min(out.writtenNodes, nodes));
}

} // namespace

std::uint64_t MeasureText(const TypeView& type, const MtfNode* first)
{
    return Measure(FormatText(type, first, FormatOptions()), CountNodes(first));
}

std::uint64_t MeasureTextOf(const TypeView& type, const MtfNode* node)
{
    Formatter f(type, FormatOptions());
    f.Alone(node);
    return Measure(f.out, 1 + CountNodes(node->GetFirstChild()));
}

} // namespace Forms::Engine
