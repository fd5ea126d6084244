// ADatP-3 text parser.
#include "formsengine/text/TextParser.h"

#include "base/engine/EngineException.h"
#include "base/text/CharacterCodes.h"
#include "base/text/TextDecoding.h"
#include "formsengine/core/Codes.h"
#include "formsengine/core/FieldCheck.h"
#include "formsengine/core/Intern.h"
#include "formsengine/core/SetLayout.h"
#include "formsengine/text/NodeBuild.h"
#include "formsengine/text/SoftBreak.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

namespace Forms::Engine {

namespace {

using Cat::EntryKind;

// Blank test for whole lines and trailing space, so unlike SkipSetLead it takes line breaks but
// not invisible characters.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// FillFields and LeadingDescriptor both stop at this length, so a colon more than ten characters
// into a field text never ends a descriptor; the two must keep the same limit or a stripped
// descriptor would go unplaced.
constexpr std::size_t kMaxDescriptor = 10; // longest descriptor the parser looks for

// Blanks between two pieces of text hold an empty line.
bool HasBlankLine(std::string_view blanks)
{
    // A single line break only ends one line; a second one means a line in between held nothing
    // but blanks: "//\nKEY" gives one and no empty line, "//\n  \nKEY" gives two.
    return std::count(blanks.begin(), blanks.end(), '\n') > 1;
}

// Accepts 1 to 40 characters of upper-case letters, digits, space, '-', '.' and '_', so a
// lower-case or empty text, or one longer than 40, is never taken for a key.
bool LooksLikeKey(std::string_view key)
{
    if (key.empty() || key.size() > 40) {
        return false;
    }
    for (char c : key) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '.' ||
              c == '_')) {
            return false;
        }
    }
    return true;
}

// One field text cut from a set body, with its place in the whole text for spans and error
// columns.
struct Token
{
    std::string text;       // line breaks removed
    std::size_t offset = 0; // in the whole text
    std::size_t length = 0;
    // Cleaned tests raw.empty() to know whether the text held a line break at all, so raw must
    // stay empty for single-line pieces.
    std::string raw;   // line breaks kept; empty when the text held none
    bool rest = false; // the text runs to the end of its set
};

// Offsets of each line start, built once over the whole text so every error and span can be turned
// into line and column by binary search.
class LineIndex
{
public:
    explicit LineIndex(std::string_view text)
    {
        starts_.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                starts_.push_back(i + 1);
            }
        }
    }
    // 1-based line and column of an offset.
    std::pair<int, int> At(std::size_t offset) const
    {
        auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
        std::size_t line = static_cast<std::size_t>(it - starts_.begin());
        return {static_cast<int>(line), static_cast<int>(offset - starts_[line - 1] + 1)};
    }

private:
    std::vector<std::size_t> starts_;
};

// One nesting level of the message definition while sets are matched: entries first to last whose
// parent is parent, cur the entry the last set took (0 before any).
struct Frame
{
    int parent = 0; // "(START)" number of the level, 0 at the top
    int first = 1;
    int last = 0;
    int cur = 0;
    MtfNode* owner = nullptr; // segment node holding this level's nodes, null at the top
    MtfNode* tail = nullptr;  // last node of this level
    // Lets cur take a further set even when its entry is not repeatable; Run sets it when only one
    // entry is parsed.
    bool forceRepeat = false;
};

class Parser
{
public:
    // text_ is a string_view over the caller's text, so that text must outlive Run; lines_ is
    // built from the whole text before any parsing.
    Parser(const TypeView& type, std::string_view text, const ParseOptions& options)
        : type_(type), msg_(type.Msg()), text_(text), options_(options), lines_(text)
    {
    }

    ParseOutput Run()
    {
        Frame top;
        top.first = 1;
        top.last = msg_.Count();
        // With a valid pn the top level covers only that entry, and for a "(START)" entry
        // everything up to its partner, so the text may hold only that part of a message.
        if (options_.pn > 0 && options_.pn <= msg_.Count()) {
            const auto& e = msg_.Entry(options_.pn);
            top.parent = e.parent;
            top.first = options_.pn;
            top.last = e.kind == EntryKind::Start ? e.partner : options_.pn;
            top.forceRepeat = true;
        }
        frames_.push_back(top);

        // Kept in keys_ as well, since UnrecognisedSetText needs them when an unknown set is
        // reported.
        keys_ = KnownKeys(type_);
        const std::vector<std::string>& keys = keys_;
        // The message starts at the first line whose key (after blanks and invisible characters)
        // is one of this type's; without one the whole text counts as outside.
        std::size_t pos = FindFirstSetLine(text_, keys, TableKeys());
        if (pos == std::string_view::npos) {
            // No line starts a set of this type: all of it lies outside the message.
            pos = text_.size();
        } else {
            // A set whose key stands behind characters no set holds is the user's, not a wrapper's.
            pos = StartWithStraySets(text_, pos, keys);
        }
        // Only text holding more than blanks, line breaks and invisible characters before the
        // first set is flagged.
        if (HasContent(text_.substr(0, pos))) {
            AddTextError(kErrOutsideText, 0, pos);
        }
        bool afterSet = false;
        // Each pass reads one set: skip its lead, cut at the next "//", parse, and continue two
        // characters past it.
        while (true) {
            const std::size_t gap = pos;
            pos = SkipSetLead(text_, pos, true);
            if (pos >= text_.size()) {
                break;
            }
            std::size_t end = text_.find("//", pos);
            // No "//" left: the rest is an unterminated set, stray lines below the last set, or
            // text outside the message, decided in that order.
            if (end == std::string_view::npos) {
                std::string_view rest = text_.substr(pos);
                std::size_t slash = rest.find('/');
                std::string_view key =
                    slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash);
                // Lines right below the last set belong to the message: a stray line the user
                // sees flagged and keeps. Text after an empty line is a wrapper's, as is all
                // around a message with a wrapper before it (the open cuts that message out).
                const std::size_t attachedEnd = afterSet && !HasBlankLine(text_.substr(gap, pos - gap))
                                                    ? EndBeforeEmptyLine(text_, pos)
                                                    : pos;
                if (LooksLikeKey(key) &&
                    std::find(keys.begin(), keys.end(), std::string(key)) != keys.end()) {
                    // The error is found again by index, since ParseSet adds errors and may move
                    // the vector, and its node is known only after ParseSet returns.
                    const std::size_t unterminated = out_.errors.size();
                    AddTextError(kErrNotTerminated, pos, text_.size() - pos);
                    // The error belongs to the set, so it is named with it.
                    out_.errors[unterminated].node = ParseSet(pos, text_.size());
                } else if (attachedEnd > pos) {
                    const std::size_t unterminated = out_.errors.size();
                    AddTextError(kErrNotTerminated, pos, attachedEnd - pos);
                    out_.errors[unterminated].node = ParseSet(pos, attachedEnd);
                    if (HasContent(text_.substr(attachedEnd))) {
                        AddTextError(kErrOutsideText, attachedEnd, text_.size() - attachedEnd);
                    }
                } else {
                    AddTextError(kErrOutsideText, pos, text_.size() - pos);
                }
                break;
            }
            ParseSet(pos, end);
            afterSet = true;
            pos = end + 2;
        }
        // The tree passes from head_ to the output and head_ is cleared, so the destructor deletes
        // a tree only when Run did not hand it on.
        out_.tree.reset(head_);
        head_ = nullptr;
        // Error nodes and span keys point into the tree that is about to be dropped, so each error
        // keeps the set number of its nearest set ancestor instead and the spans are emptied.
        if (out_.failed) {
            // No tree: errors keep the definition number of their set instead of a node.
            for (auto& e : out_.errors) {
                const MtfNode* set = e.node;
                while (set && set->GetType() != kMtfSet) {
                    set = set->parent;
                }
                if (set) {
                    e.setDefinition = set->GetSetNumber();
                }
                e.node = nullptr;
            }
            out_.tree.reset();
            out_.spans.clear();
        }
        return std::move(out_);
    }

    ~Parser() { MtfNode::DeleteMtfNode(head_); }

private:
    // True when the text holds anything but blanks, line breaks and invisible characters.
    static bool HasContent(std::string_view s) { return SkipSetLead(s, 0, true) < s.size(); }

    void AddTextError(int number, std::size_t offset, std::size_t length)
    {
        ErrorRec e;
        e.number = number;
        auto [line, col] = lines_.At(offset);
        e.line = line;
        e.startColumn = col;
        // A long stretch of outside text is marked over at most 80 columns.
        e.endColumn = col + static_cast<int>(std::min<std::size_t>(length, 80));
        out_.errors.push_back(std::move(e));
    }

    // fieldPlace is the field's index in the set text (or the row's column), 0 for the set itself;
    // without a token the error has no line or column.
    void AddError(int number, const MtfNode* node, int fieldPlace, const Token* at, std::string detail = {},
                  std::string value = {})
    {
        ErrorRec e;
        e.number = number;
        e.node = node;
        e.fieldNumber = fieldPlace;
        e.detail = std::move(detail);
        e.value = std::move(value);
        if (at) {
            auto [line, col] = lines_.At(at->offset);
            e.line = line;
            e.startColumn = col;
            e.endColumn = col + static_cast<int>(at->length);
        }
        out_.errors.push_back(std::move(e));
    }

    // Only the first line of a span is recorded; for "ABC\r\nDEF" at column 5 the '\r' is dropped
    // and the span is columns 5 to 8. A later Mark of the same node replaces the earlier one.
    void Mark(const MtfNode* node, std::size_t offset, std::size_t length)
    {
        if (!options_.spans) {
            return;
        }
        auto [line, col] = lines_.At(offset);
        std::size_t nl = text_.substr(offset, length).find('\n');
        std::size_t visible = nl == std::string_view::npos ? length : nl;
        while (visible > 0 && text_[offset + visible - 1] == '\r') {
            --visible;
        }
        out_.spans[node] = {line, col, col + static_cast<int>(visible)};
    }

    // Keys of the message's columnar sets: such a key stands alone on its line.
    std::vector<std::string> TableKeys() const
    {
        std::vector<std::string> keys;
        for (int n = 1; n <= msg_.Count(); ++n) {
            const Cat::SetDef* def = E(n).kind == EntryKind::Set ? type_.SetOf(n) : nullptr;
            if (def && def->columnar && std::find(keys.begin(), keys.end(), E(n).key) == keys.end()) {
                keys.push_back(E(n).key);
            }
        }
        return keys;
    }

    // ---- grammar ----

    const Cat::MessageEntry& E(int n) const { return msg_.Entry(n); }

    // Collects the keys of the sets that can come first in a segment: each direct child set adds
    // its key, each nested segment adds its own openings, and the walk stops after the first
    // mandatory child, since nothing behind it can come first; with children A optional, B
    // mandatory, C, the keys are A and B.
    void Opening(int start, std::set<std::string>& keys) const
    {
        int end = E(start).partner;
        for (int n = start + 1; n < end; ++n) {
            const auto& e = E(n);
            if (e.parent != start || e.kind == EntryKind::End) {
                continue;
            }
            if (e.kind == EntryKind::Set) {
                keys.insert(e.key);
            } else {
                Opening(n, keys);
            }
            if (e.occurrence == 'M') {
                return;
            }
            if (e.kind == EntryKind::Start) {
                // Jumps past the nested segment's entries; the loop's increment then moves beyond
                // its "(END)".
                n = e.partner;
            }
        }
    }

    // A set entry matches its own key; a segment matches any key that can open it, computed once
    // per segment and kept in openings_ (mutable because Matches is const).
    bool Matches(int n, const std::string& key) const
    {
        const auto& e = E(n);
        if (e.kind == EntryKind::Set) {
            return e.key == key;
        }
        if (e.kind == EntryKind::Start) {
            auto it = openings_.find(n);
            if (it == openings_.end()) {
                std::set<std::string> keys;
                Opening(n, keys);
                it = openings_.emplace(n, std::move(keys)).first;
            }
            return it->second.count(key) != 0;
        }
        return false;
    }

    // The fixed text for the first field position, or empty when the entry fixes none.
    static std::string FixedFirst(const Cat::MessageEntry& e)
    {
        for (const auto& f : e.fixed) {
            if (f.position == 1) {
                return f.text;
            }
        }
        return {};
    }

    // The current entry is tried again first when it may repeat; otherwise the search goes forward
    // from the entry after it, skipping a whole segment past its partner, over direct children of
    // the level only. It answers the first match whose fixed first field is empty or equals the
    // text's, else the first match of any kind, else 0. With two "KEY" entries fixed "X" and "Y"
    // and a text first field "Y", the first is only remembered and the second is answered.
    int FindInFrame(const Frame& f, const std::string& key, const std::string& firstField) const
    {
        if (f.cur > 0 && (E(f.cur).repeatable || f.forceRepeat) && Matches(f.cur, key)) {
            return f.cur;
        }
        int n = f.cur == 0 ? f.first : (E(f.cur).kind == EntryKind::Start ? E(f.cur).partner + 1 : f.cur + 1);
        int found = 0;
        for (; n <= f.last; ++n) {
            const auto& e = E(n);
            if (e.kind == EntryKind::End || e.parent != f.parent) {
                continue;
            }
            if (Matches(n, key)) {
                if (!found) {
                    found = n;
                }
                // A set with a text indicator takes the set whose indicator the text carries.
                if (e.kind == EntryKind::Set) {
                    std::string fixed = FixedFirst(e);
                    if (fixed.empty() || fixed == firstField) {
                        return n;
                    }
                }
            }
            if (e.kind == EntryKind::Start) {
                n = e.partner;
            }
        }
        return found;
    }

    // Links the node after the level's last node, as the owner segment's first child, or, at the
    // top level before any node, as the head of the whole tree.
    void Append(Frame& f, MtfNode* node)
    {
        node->parent = f.owner;
        if (f.tail) {
            f.tail->next = node;
        } else if (f.owner) {
            f.owner->firstChild = node;
        } else {
            head_ = node;
        }
        f.tail = node;
    }

    // A set entry becomes a set node; a segment entry becomes a segment node with a new frame over
    // its entries, and the search goes on inside it with the same key until a set is reached, so
    // one text set may open several nested segments at once.
    MtfNode* Apply(std::size_t frameIndex, int n, const std::string& key, const std::string& firstField)
    {
        Frame& f = frames_[frameIndex];
        f.cur = n;
        if (E(n).kind == EntryKind::Set) {
            MtfNode* set = MtfNode::Create(kMtfSet, n, 0, 0);
            Append(f, set);
            return set;
        }
        // f is not used once frames_ grows below, since push_back may move the frames it refers
        // to.
        MtfNode* seg = MtfNode::Create(kMtfSegment, n, 0, 0);
        Append(f, seg);
        Frame inner;
        inner.parent = n;
        inner.first = n + 1;
        inner.last = E(n).partner - 1;
        inner.owner = seg;
        frames_.push_back(inner);
        int m = FindInFrame(frames_.back(), key, firstField);
        return Apply(frames_.size() - 1, m, key, firstField);
    }

    // ---- sets and fields ----

    // Answers the set node the text became.
    const MtfNode* ParseSet(std::size_t begin, std::size_t end)
    {
        // The key is the text before the set's first "/".
        std::string_view setText = text_.substr(begin, end - begin);
        std::size_t slash = setText.find('/');
        std::string key(setText.substr(0, slash));
        // A columnar set's key stands alone on its line; a line before a key stays a line of its
        // own in the name, so the set is written back as it was read.
        std::erase(key, '\r');
        // Below a table's key, its header line begins with "/": a lead before it (SkipSetLead) is
        // no part of the key, as it is none of a row.
        if (const std::size_t nl = key.rfind('\n');
            nl != std::string::npos && SkipSetLead(key, nl + 1, false) == key.size()) {
            key.resize(nl + 1);
        }
        while (!key.empty() && key.back() == '\n') {
            key.pop_back();
        }
        // Without a "/" the body is empty and starts at the end of the set.
        std::size_t bodyOffset = slash == std::string_view::npos ? end : begin + slash + 1;
        std::string_view body = text_.substr(bodyOffset, end - bodyOffset);
        // Covers the whole set text, for errors about the set as a whole.
        Token whole{std::string(setText), begin, setText.size(), {}, false};

        // A pseudo set bypasses order matching: it is appended at the innermost level, its fields
        // are read without descriptors, and no fixed value is checked.
        int pseudo = type_.PseudoNumber(key);
        if (pseudo && type_.SetOf(pseudo)) {
            MtfNode* set = MtfNode::Create(kMtfSet, pseudo, 0, 0);
            Append(frames_.back(), set);
            Mark(set, begin, setText.size());
            FillFields(set, *type_.SetOf(pseudo), body, bodyOffset, false);
            return set;
        }

        // Text up to the first "/" of the body, used to tell apart sets sharing a key by their
        // indicator.
        std::string firstField(body.substr(0, body.find('/')));
        MtfNode* set = nullptr;
        // Innermost level first, then outwards; a match at level i closes all deeper segments
        // before Apply opens any new ones.
        for (std::size_t i = frames_.size(); i-- > 0;) {
            int m = FindInFrame(frames_[i], key, firstField);
            if (m) {
                frames_.resize(i + 1);
                set = Apply(i, m, key, firstField);
                break;
            }
        }
        // No entry accepts the set in order: the same non-repeatable set again is reported as
        // repeated, and otherwise the first entry anywhere with this key takes it as out of order,
        // at the innermost level.
        if (!set) {
            Frame& f = frames_.back();
            if (f.cur > 0 && E(f.cur).kind == EntryKind::Set && E(f.cur).key == key) {
                set = MtfNode::Create(kMtfSet, f.cur, 0, 0);
                Append(f, set);
                AddError(kErrSetRepeated, set, 0, &whole, "set " + key + " occurs more often than allowed");
            } else {
                int any = 0;
                for (int n = 1; n <= msg_.Count() && !any; ++n) {
                    if (E(n).kind == EntryKind::Set && E(n).key == key) {
                        any = n;
                    }
                }
                if (any) {
                    set = MtfNode::Create(kMtfSet, any, 0, 0);
                    Append(f, set);
                    AddError(kErrSetOrder, set, 0, &whole, "set " + key + " is out of order");
                }
            }
        }
        // An unknown key becomes a set node numbered kUnrecognisedSet and named by the key, with
        // one plain field holding the whole body without '\r' and soft breaks, so the text is kept
        // to be written back.
        if (!set) {
            MtfNode* unknown = MtfNode::Create(kMtfSet, kUnrecognisedSet, 0, 0);
            unknown->name = InternName(key);
            Append(frames_.back(), unknown);
            MtfNode* field = MtfNode::Create(kMtfPlainField, kUnrecognisedSet, 1, 0);
            std::string value(body);
            value.erase(std::remove(value.begin(), value.end(), '\r'), value.end());
            field->SetText(RemoveSoftBreaks(std::move(value)).c_str());
            LinkChild(unknown, field);
            Mark(unknown, begin, setText.size());
            Mark(field, bodyOffset, body.size());
            AddError(kErrUnknownSet, unknown, 0, &whole, UnrecognisedSetText(key, keys_));
            return unknown;
        }
        Mark(set, begin, setText.size());
        const Cat::SetDef* def = type_.SetOf(set->GetSetNumber());
        // A set whose definition is missing gets no field nodes at all.
        if (def && def->columnar) {
            FillColumns(set, *def, body, bodyOffset);
        } else if (def) {
            FillFields(set, *def, body, bodyOffset, true);
        }
        CheckFixed(set);
        return set;
    }

    // Field texts of a set body cut at "/"; the last field reads to the end of the set where it
    // takes the rest. raw keeps line breaks (for free text), text drops them.
    std::vector<Token> Split(const Cat::SetDef& def, std::string_view body, std::size_t bodyOffset) const
    {
        std::vector<Token> tokens;
        if (body.empty()) {
            return tokens;
        }
        int positions = def.PositionCount();
        std::size_t pos = 0;
        while (true) {
            bool rest = def.lastTakesRest && static_cast<int>(tokens.size()) == positions - 1;
            std::size_t slash = rest ? std::string_view::npos : body.find('/', pos);
            std::size_t stop = slash == std::string_view::npos ? body.size() : slash;
            Token t;
            t.offset = bodyOffset + pos;
            t.length = stop - pos;
            t.rest = rest;
            std::string_view piece = body.substr(pos, stop - pos);
            // raw is filled only for a piece with a line break in it; '\r' is kept in neither text
            // nor raw.
            bool lineBreak = piece.find('\n') != std::string_view::npos;
            for (char c : piece) {
                if (c != '\r') {
                    if (lineBreak) {
                        t.raw += c;
                    }
                    if (c != '\n') {
                        t.text += c;
                    }
                }
            }
            tokens.push_back(std::move(t));
            if (slash == std::string_view::npos) {
                break;
            }
            pos = slash + 1;
        }
        return tokens;
    }

    // Value of a placed text: free text without its soft breaks (and, unless it takes the rest of
    // the set, without line breaks), other fields without line breaks.
    std::string Cleaned(const Cat::SetDef& def, int position, const Token& t) const
    {
        if (t.raw.empty()) {
            return t.text; // no line break in it
        }
        const Cat::FieldEntry* fe = FirstEntryAt(def, position);
        const Cat::Format* fmt = fe ? type_.FormatOf(*fe) : nullptr;
        if (!fmt || fmt->kind != 'F') {
            return t.text;
        }
        std::string v = RemoveSoftBreaks(t.raw);
        if (!t.rest) {
            v.erase(std::remove(v.begin(), v.end(), '\n'), v.end());
        }
        return v;
    }

    // Used by FieldPlacer to judge a text at a position by the first entry there: an empty text or
    // the package's no-data marker never counts, and any other must pass the format and
    // legal-value check.
    bool Accepts(const Cat::SetDef& def, int position, const std::string& value) const
    {
        const Cat::FieldEntry* fe = FirstEntryAt(def, position);
        const Cat::Format* fmt = fe ? type_.FormatOf(*fe) : nullptr;
        return fmt && !value.empty() && value != type_.Pkg().noData &&
               CheckValue(type_.Pkg(), *fmt, value, kCheckFieldFormat | kCheckLegalValues).error == 0;
    }

    // Places each token, handles descriptors, records surplus texts and finally builds the nodes
    // from the texts in place order.
    void FillFields(MtfNode* set, const Cat::SetDef& def, std::string_view body, std::size_t bodyOffset,
                    bool descriptors)
    {
        std::vector<Token> tokens = Split(def, body, bodyOffset);
        FieldPlacer placer(def, tokens.size(), [&](int position, const std::string& value) {
            return Accepts(def, position, value);
        });
        std::vector<std::pair<FieldPlace, Token>> placed; // in place order once sorted
        bool ordered = true;
        bool corrected = false;
        bool dropped = false;
        int index = 0;
        // index is the field's 1-based number in the set text, used in the errors.
        for (auto& t : tokens) {
            ++index;
            int descPos = 0;
            std::string desc;
            std::size_t colon = t.text.find(':');
            // Descriptors are only read for sets matched in order, and only when a colon stands 1
            // to 10 characters into the text.
            if (descriptors && colon != std::string::npos && colon > 0 && colon <= kMaxDescriptor) {
                desc = t.text.substr(0, colon);
                // Sets descPos to the position whose field carries that descriptor, or 0 when none
                // does.
                LeadingDescriptor(def, t.text, &descPos);
                // A descriptor naming a place already filled is no descriptor: read as one, the
                // text would be dropped. It is the value where it stands, descriptor and all.
                if (descPos && Taken(placer, t.text.substr(colon + 1), descPos, placed)) {
                    descPos = 0;
                }
                // The descriptor and its colon are removed from text, raw, offset and length, so
                // the value and its span start after the colon.
                if (descPos) {
                    t.text = t.text.substr(colon + 1);
                    if (!t.raw.empty()) {
                        t.raw = t.raw.substr(std::min(t.raw.size(), t.raw.find(':') + 1));
                    }
                    t.offset += colon + 1;
                    t.length -= std::min(t.length, colon + 1);
                }
            }
            FieldPlace place = placer.Peek(t.text);
            // A key-like word before a colon that names no field is an unknown descriptor only
            // where no alternative at the next place allows ':' in its values; otherwise the whole
            // text stays the value. When correcting, the text is still kept whole, as value.
            if (!desc.empty() && !descPos && LooksLikeKey(desc) && desc.find(' ') == std::string::npos) {
                if (!AnyEntryAllows(def, place.position, ':')) {
                    if (!options_.correctDescriptors) {
                        AddError(kErrUnknownDescriptor, set, index, &t,
                                 "field descriptor " + desc + " is not known", t.text);
                        out_.failed = true;
                    } else {
                        corrected = true;
                    }
                }
            }
            // A descriptor naming another position than the next place: without correction it is
            // an error, with it the placer jumps to the named position, which may lie behind
            // places already filled.
            if (descPos && descPos != place.position) {
                if (!options_.correctDescriptors) {
                    AddError(kErrDescriptorPosition, set, index, &t,
                             "field descriptor names position " + std::to_string(descPos), t.text);
                    out_.failed = true;
                } else {
                    corrected = true;
                    placer.JumpTo(descPos);
                }
            }
            // A negative part means the set has no place left for this text.
            place = placer.Take();
            if (place.part < 0) {
                if (!options_.correctDescriptors) {
                    AddError(kErrTooManyFields, set, index, &t, "the set has too many fields", t.text);
                    out_.failed = true;
                } else {
                    dropped = true;
                }
                continue;
            }
            // Stays true while each place comes after the one before; only a backward jump makes
            // it false.
            ordered = ordered && (placed.empty() || placed.back().first < place);
            placed.emplace_back(place, std::move(t));
        }
        if (!ordered) {
            // A corrected descriptor went back: a place already filled keeps its first text.
            std::stable_sort(placed.begin(), placed.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            auto same = [](const auto& a, const auto& b) {
                return !(a.first < b.first) && !(b.first < a.first);
            };
            auto end = std::unique(placed.begin(), placed.end(), same);
            dropped = dropped || end != placed.end();
            placed.erase(end, placed.end());
        }
        if (corrected) {
            AddError(kErrDescriptorsCorrected, set, 0, nullptr, "field descriptors were corrected");
        }
        if (dropped) {
            AddError(kErrTooManyFields, set, 0, nullptr, "surplus fields were removed");
            // The surplus texts are gone from the tree, which the output code reports.
            out_.code = kWillBePruned;
        }

        BuildFields(set, def, placed);
    }

    // Whether the place that a descriptor naming position would move the next text (value, after
    // the descriptor) to is filled already.
    static bool Taken(const FieldPlacer& placer, const std::string& value, int position,
                      const std::vector<std::pair<FieldPlace, Token>>& placed)
    {
        FieldPlacer trial = placer;
        trial.Peek(value);
        trial.JumpTo(position);
        const FieldPlace landing = trial.Take();
        return landing.part >= 0 && std::any_of(placed.begin(), placed.end(), [&](const auto& done) {
                   return !(done.first < landing) && !(landing < done.first);
               });
    }

    // Field and group nodes of placed texts, in place order.
    void BuildFields(MtfNode* set, const Cat::SetDef& def,
                     const std::vector<std::pair<FieldPlace, Token>>& placed)
    {
        MtfNode* group = nullptr;
        std::pair<int, int> groupAt{-1, -1}; // part and occurrence of the open group node
        for (const auto& [place, token] : placed) {
            std::string value = Cleaned(def, place.position, token);
            int entryNumber = 0;
            const Cat::FieldEntry* entry = EntryReadFor(type_.Pkg(), def, place.position, value, entryNumber);
            if (!entry) {
                continue;
            }
            MtfNode* field = MakeFieldNode(type_, set->GetSetNumber(), entryNumber, *entry, value);
            Mark(field, token.offset, token.length);
            const Cat::LayoutPart& part = def.parts[static_cast<std::size_t>(place.part)];
            if (!part.group) {
                LinkChild(set, field);
                continue;
            }
            if (groupAt != std::make_pair(place.part, place.occurrence)) {
                group = MtfNode::Create(kMtfFieldGroup, set->GetSetNumber(), part.firstEntry, 0);
                LinkChild(set, group);
                Mark(group, token.offset, token.length);
                groupAt = {place.part, place.occurrence};
            }
            LinkChild(group, field);
        }
    }

    // A columnar set: after the key's line, a line of column headers and one line per row, each
    // "/"-separated with blanks padding the columns; soft breaks wrap long lines.
    void FillColumns(MtfNode* set, const Cat::SetDef& def, std::string_view body, std::size_t bodyOffset)
    {
        // The body without carriage returns and soft breaks, with the offset of each character.
        std::string text;
        // at maps each character kept in text to its offset in the whole text, so cell spans and
        // errors point into the original even after '\r' and soft breaks are removed.
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (body[i] != '\r') {
                text += body[i];
                at.push_back(bodyOffset + i);
            }
        }
        for (std::size_t k = text.find(kSoftBreak); k != std::string::npos; k = text.find(kSoftBreak, k)) {
            text.erase(k, kSoftBreak.size());
            at.erase(at.begin() + static_cast<std::ptrdiff_t>(k),
                     at.begin() + static_cast<std::ptrdiff_t>(k + kSoftBreak.size()));
        }
        // One more offset for the end of the body, so at[end] is valid for a cell that reaches the
        // last character.
        at.push_back(bodyOffset + body.size());
        int columns = def.PositionCount();
        std::vector<std::pair<FieldPlace, Token>> placed;
        bool dropped = false;
        bool header = true;
        int row = 0;
        std::vector<std::string> headers;
        Token headerLine;
        // Each pass breaks on the last line before find would answer npos and npos + 1 would send
        // lineStart back to 0.
        for (std::size_t lineStart = 0; lineStart <= text.size();
             lineStart = text.find('\n', lineStart) + 1) {
            std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
            std::size_t p = lineStart;
            // The header line's leading "/" was the one ParseSet cut the key at, so the body
            // begins inside the header and only rows need their lead and first "/" skipped.
            if (!header) {
                // A row's lead is read as a set's (SkipSetLead): a mark or a space nobody sees before
                // its first "/" would otherwise be a cell and push the row's last one out.
                p = std::min(SkipSetLead(text, p, false), lineEnd);
                p += p < lineEnd && text[p] == '/' ? 1 : 0;
                // A row with nothing after its lead is an empty line and takes no row number.
                if (p == lineEnd) {
                    if (lineEnd == text.size()) {
                        break;
                    }
                    continue; // an empty line
                }
            } else {
                headerLine = Token{text.substr(p, lineEnd - p), at[p], at[lineEnd] - at[p], {}, false};
            }
            // Cells are cut at each "/" up to the line end, with trailing blanks trimmed and
            // leading ones kept.
            for (int column = 1;; ++column) {
                std::size_t stop = std::min(text.find('/', p), lineEnd);
                std::size_t end = stop;
                while (end > p && text[end - 1] == ' ') {
                    --end;
                }
                Token t{text.substr(p, end - p), at[p], at[end] - at[p], {}, false};
                if (header) {
                    headers.push_back(t.text);
                } else if (column > columns) {
                    if (!options_.correctDescriptors) {
                        AddError(kErrTooManyFields, set, column, &t, "the row has too many fields", t.text);
                        out_.failed = true;
                    }
                    dropped = true;
                } else {
                    // Each cell is placed by its column and its row.
                    placed.emplace_back(FieldPlace{column, 0, row}, std::move(t));
                }
                if (stop == lineEnd) {
                    break;
                }
                p = stop + 1;
            }
            // Row numbers count data lines only; the header line takes none.
            row += header ? 0 : 1;
            header = false;
            if (lineEnd == text.size()) {
                break;
            }
        }
        // The expected headers are the column names of the first entry at each position; any
        // difference in names or in their count gives one error showing the whole expected line.
        std::vector<std::string> expected;
        for (int c = 1; c <= columns; ++c) {
            const Cat::FieldEntry* fe = FirstEntryAt(def, c);
            expected.push_back(fe ? fe->column : std::string());
        }
        if (headers != expected) {
            std::string want;
            for (const auto& h : expected) {
                want += (want.empty() ? "" : "/") + h;
            }
            AddError(kErrFieldContent, set, 0, &headerLine, "the column headers should be " + want,
                     headerLine.text);
        }
        // Without correction the surplus cells have already failed the parse, so only a corrected
        // parse reports the removal.
        if (dropped && options_.correctDescriptors) {
            AddError(kErrTooManyFields, set, 0, nullptr, "surplus fields were removed");
            out_.code = kWillBePruned;
        }
        BuildFields(set, def, placed);
    }

    // One of the alternatives at a position takes the character: a text holding it there may be
    // that alternative's value rather than a descriptor.
    bool AnyEntryAllows(const Cat::SetDef& def, int position, char c) const
    {
        return std::any_of(def.fields.begin(), def.fields.end(), [&](const Cat::FieldEntry& f) {
            const Cat::Format* fmt = f.position == position ? type_.FormatOf(f) : nullptr;
            return fmt && CharAllowed(fmt->chars, static_cast<unsigned char>(c));
        });
    }

    // The first entry in the definition's order at that position, or null when none is there.
    static const Cat::FieldEntry* FirstEntryAt(const Cat::SetDef& def, int position)
    {
        for (const auto& f : def.fields) {
            if (f.position == position) {
                return &f;
            }
        }
        return nullptr;
    }

    // Checks each '!' fixed value against the set's direct child fields at that position, ignoring
    // case and letting the no-data marker pass; set numbers outside the message's entries are not
    // checked.
    void CheckFixed(MtfNode* set)
    {
        int n = set->GetSetNumber();
        if (n < 1 || n > msg_.Count()) {
            return;
        }
        for (const auto& fixed : E(n).fixed) {
            if (fixed.marker != '!') {
                continue;
            }
            for (MtfNode* c = set->GetFirstChild(); c; c = c->next) {
                const Cat::FieldEntry* fe = type_.FieldOf(n, c->GetFieldNumber());
                if (!fe || fe->position != fixed.position || !c->GetText()) {
                    continue;
                }
                std::string v = c->GetText();
                if (v != type_.Pkg().noData && !EqualNoCase(v, fixed.text)) {
                    AddError(kErrMessageId, c, fixed.position, nullptr,
                             "value '" + v + "' differs from '" + fixed.text + "'", v);
                }
            }
        }
    }

    // Same length and same letters when upper-cased byte by byte.
    static bool EqualNoCase(const std::string& a, const std::string& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::toupper(static_cast<unsigned char>(x)) ==
                          std::toupper(static_cast<unsigned char>(y));
               });
    }

    const TypeView& type_;
    const Cat::MessageDef& msg_;
    std::string_view text_;
    ParseOptions options_;
    LineIndex lines_;
    std::vector<std::string> keys_; // the keys a message of the type may hold (KnownKeys)
    std::vector<Frame> frames_;
    // Filled lazily by Matches, one key set per segment entry.
    mutable std::map<int, std::set<std::string>> openings_; // opening keys per "(START)" entry
    // Root of the tree being built, owned by the parser until Run hands it on.
    MtfNode* head_ = nullptr;
    ParseOutput out_;
};

} // namespace

// Answers how many characters to skip (the descriptor and its colon) or 0: "DTG:123", with a field
// whose descriptor is "DTG" at position 2, answers 4 and position 2. The first field in definition
// order with that descriptor wins.
std::size_t LeadingDescriptor(const Cat::SetDef& def, std::string_view text, int* descriptorPosition)
{
    if (descriptorPosition) {
        *descriptorPosition = 0;
    }
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > kMaxDescriptor) {
        return 0;
    }
    std::string_view desc = text.substr(0, colon);
    for (const auto& f : def.fields) {
        if (!f.descriptor.empty() && f.descriptor == desc) {
            if (descriptorPosition) {
                *descriptorPosition = f.position;
            }
            return colon + 1;
        }
    }
    return 0;
}

// Looks at each line after a line break at or past offset and ends at the break before the first
// line holding only blanks, or at the end of the text; trailing blanks are then trimmed, never
// before offset. For "X/1\nY\n\nZ" from 0 the empty line follows "Y", giving end 5, just after
// "Y".
std::size_t EndBeforeEmptyLine(std::string_view text, std::size_t offset)
{
    std::size_t end = text.size();
    for (std::size_t nl = text.find('\n', offset); nl != std::string_view::npos;
         nl = text.find('\n', nl + 1)) {
        const std::size_t next = std::min(text.find('\n', nl + 1), text.size());
        const std::string_view line = text.substr(nl + 1, next - nl - 1);
        if (std::all_of(line.begin(), line.end(), IsSpace)) {
            end = nl;
            break;
        }
    }
    while (end > offset && IsSpace(text[end - 1])) {
        --end;
    }
    return end;
}

// Each set key once, in entry order, then every pseudo key except the unrecognised one.
std::vector<std::string> KnownKeys(const TypeView& type)
{
    std::vector<std::string> keys;
    for (const auto& e : type.Msg().entries) {
        if (e.kind == EntryKind::Set && std::find(keys.begin(), keys.end(), e.key) == keys.end()) {
            keys.push_back(e.key);
        }
    }
    for (const auto& p : type.Msg().pseudo) {
        if (p.number != kUnrecognisedSet) {
            keys.push_back(p.key);
        }
    }
    return keys;
}

// Skips blanks, tabs, line breaks when lineEnds is set, and characters the text conversion
// measures as invisible.
std::size_t SkipSetLead(std::string_view text, std::size_t offset, bool lineEnds)
{
    while (offset < text.size()) {
        const char c = text[offset];
        if (c == ' ' || c == '\t' || (lineEnds && (c == '\r' || c == '\n'))) {
            ++offset;
        } else if (const std::size_t invisible = TextConversion::InvisibleCharacterLength(text, offset)) {
            offset += invisible;
        } else {
            break;
        }
    }
    return offset;
}

// Answers the length of a lead before a known key when that lead holds at least one visible
// non-ASCII byte that SkipSetLead did not take; a lead of only blanks and invisible characters
// answers 0, as does a key not followed by "/" or the end of the text.
std::size_t StrayKeyLead(std::string_view text, std::size_t at, const std::vector<std::string>& keys)
{
    std::size_t p = SkipSetLead(text, at, false);
    bool stray = false;
    while (p < text.size()) {
        if (static_cast<unsigned char>(text[p]) >= 0x80) {
            // SkipSetLead took the characters nobody sees: this one shows.
            stray = true;
            ++p;
            continue;
        }
        const std::size_t next = SkipSetLead(text, p, false);
        if (next == p) {
            break;
        }
        p = next;
    }
    if (!stray) {
        return 0;
    }
    for (const auto& k : keys) {
        if (text.compare(p, k.size(), k) == 0 && (p + k.size() == text.size() || text[p + k.size()] == '/')) {
            return p - at;
        }
    }
    return 0;
}

// Moves the first set's start back over sets directly above it whose key line starts with stray
// characters, which FindFirstSetLine does not recognise. Each round needs a "//" right before the
// current start, walks up that set's lines until one has a stray lead before a known key, and
// stops unchanged at the top of the text, at an empty line or where another set ends in between.
std::size_t StartWithStraySets(std::string_view text, std::size_t first, const std::vector<std::string>& keys)
{
    // The start of the line holding pos.
    auto lineStart = [&](std::size_t pos) {
        const std::size_t nl = pos == 0 ? std::string_view::npos : text.rfind('\n', pos - 1);
        return nl == std::string_view::npos ? 0 : nl + 1;
    };
    std::size_t start = first;
    while (true) {
        std::size_t end = start; // one past the "//" of the set right before, when there is one
        while (end > 0 && IsSpace(text[end - 1])) {
            --end;
        }
        if (end < 2 || text.compare(end - 2, 2, "//") != 0) {
            return start;
        }
        const std::size_t setEnd = end - 2;
        // That set's first line: up from the line of its end, while no other set ends in between
        // and no empty line stands there.
        std::size_t line = lineStart(setEnd);
        while (text.find("//", line) == setEnd && StrayKeyLead(text, line, keys) == 0) {
            if (line == 0) {
                return start;
            }
            const std::size_t above = lineStart(line - 1);
            std::size_t p = SkipSetLead(text, above, false);
            // A line holding only blanks, invisible characters and '\r' counts as empty.
            while (p < line - 1 && text[p] == '\r') {
                ++p;
            }
            if (p >= line - 1) {
                return start; // an empty line
            }
            line = above;
        }
        if (text.find("//", line) != setEnd) {
            return start;
        }
        start = line;
    }
}

// When the key's last line has a stray lead before a known key, the message names the lead's
// character codes (trailing blanks trimmed) and that key, using "stand" when the codes text holds
// a space.
std::string UnrecognisedSetText(std::string_view name, const std::vector<std::string>& keys)
{
    std::string text = "set " + std::string(name) + " is not recognised";
    const std::size_t nl = name.rfind('\n');
    const std::string_view last = nl == std::string_view::npos ? name : name.substr(nl + 1);
    if (const std::size_t lead = StrayKeyLead(last, 0, keys)) {
        std::string_view stray = last.substr(0, lead);
        while (!stray.empty() && (stray.back() == ' ' || stray.back() == '\t')) {
            stray.remove_suffix(1);
        }
        const std::string codes = TextConversion::CharacterCodes(stray);
        text += ": " + codes + (codes.find(' ') == std::string::npos ? " stands" : " stand") +
                " before the set key " + std::string(last.substr(lead));
    }
    return text;
}

// Answers the offset of the key itself, not the line start: a known key must be followed by "/", a
// table key by a line break, with any '\r' in between; a table key on the text's last line without
// a line break is not found.
std::size_t FindFirstSetLine(std::string_view text, const std::vector<std::string>& keys,
                             const std::vector<std::string>& tableKeys)
{
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        const std::size_t p = SkipSetLead(text, lineStart, false);
        for (const auto& k : keys) {
            if (text.compare(p, k.size(), k) == 0 && p + k.size() < text.size() &&
                text[p + k.size()] == '/') {
                return p;
            }
        }
        for (const auto& k : tableKeys) {
            if (text.compare(p, k.size(), k) == 0) {
                std::size_t after = p + k.size();
                while (after < text.size() && text[after] == '\r') {
                    ++after;
                }
                if (after < text.size() && text[after] == '\n') {
                    return p;
                }
            }
        }
        std::size_t nl = text.find('\n', lineStart);
        if (nl == std::string_view::npos) {
            break;
        }
        lineStart = nl + 1;
    }
    return std::string_view::npos;
}

// One parser per call, so frames, caches and output never carry over between texts.
ParseOutput ParseText(const TypeView& type, std::string_view text, const ParseOptions& options)
{
    Parser parser(type, text, options);
    return parser.Run();
}

} // namespace Forms::Engine
