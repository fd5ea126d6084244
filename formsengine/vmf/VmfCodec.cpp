// VMF user data codec.
#include "formsengine/vmf/VmfCodec.h"

#include "base/engine/EngineException.h"
#include "formsengine/core/Codes.h"
#include "formsengine/core/FieldCheck.h"
#include "formsengine/core/SetLayout.h"
#include "formsengine/core/VmfNumber.h"
#include "formsengine/text/NodeBuild.h"
#include "formsengine/vmf/BitStream.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Forms::Engine {

namespace {

// Ends a text value shorter than its width. The encoder replaces any character at or above this
// code, so a stored character can never be mistaken for the end of a value.
constexpr std::uint32_t kDel = 0x7F;

// ---- encoding ----

class Encoder
{
public:
    // Keeps a reference to type, which must outlive the Encoder. out_ and result_ only grow, so
    // each Encoder serves one Run.
    explicit Encoder(const TypeView& type) : type_(type) {}

    VmfEncoded Run(const MtfNode* first)
    {
        // The output follows the set-list order of the message definition, not the order of the
        // tree. Sets nested in segments are matched to list entries by set number alone.
        std::vector<const MtfNode*> sets;
        Collect(first, sets);
        const auto& msg = type_.Msg();
        for (int n = 1; n <= msg.Count(); ++n) {
            const auto& e = msg.Entry(n);
            if (e.kind != Cat::EntryKind::Set) {
                continue;
            }
            std::vector<const MtfNode*> occ;
            for (const MtfNode* s : sets) {
                if (s->GetSetNumber() == n) {
                    occ.push_back(s);
                }
            }
            // Only the first occurrence is written. The bytes are still produced, and the refusal
            // is recorded with ok set to false.
            if (!e.repeatable && occ.size() > 1) {
                Refuse(type_.SetOf(n)->key + " (more than one)");
                occ.resize(1);
            }
            // Bits per set entry: an absent set is 0. A single set is 1 followed by its body. A
            // repeatable set with three occurrences is 1 [set] 1 [set] 1 [set] 0, because each
            // occurrence is followed by a bit telling whether another one comes.
            out_.Put(occ.empty() ? 0 : 1, 1);
            for (std::size_t i = 0; i < occ.size(); ++i) {
                Set(occ[i], *type_.SetOf(n));
                if (e.repeatable) {
                    out_.Put(i + 1 < occ.size() ? 1 : 0, 1);
                }
            }
        }
        // Only the range 1..Count is checked here. Nothing is written for these sets, so they are
        // reported without changing the bytes.
        for (const MtfNode* s : sets) {
            if (s->GetSetNumber() < 1 || s->GetSetNumber() > msg.Count()) {
                // Pseudo and unrecognised sets have no binary form.
                Refuse("set " + std::to_string(s->GetSetNumber()));
            }
        }
        // The unused high bits of the last byte stay zero. The decoder's OnlyPaddingLeft expects
        // exactly that.
        result_.bytes = out_.Bytes();
        return result_;
    }

private:
    // Segments are flattened recursively, so sets at any depth are found. Other node types are
    // ignored.
    static void Collect(const MtfNode* n, std::vector<const MtfNode*>& sets)
    {
        for (; n; n = n->next) {
            if (n->GetType() == kMtfSet) {
                sets.push_back(n);
            } else if (n->GetType() == kMtfSegment) {
                Collect(n->GetFirstChild(), sets);
            }
        }
    }

    // Field group nodes are skipped, so fields inside a group cannot stand in for an entry at set
    // level. A null result makes Field write a single 0 presence bit.
    static const MtfNode* Child(const MtfNode* parent, int entry)
    {
        for (const MtfNode* c = parent->GetFirstChild(); c; c = c->next) {
            if (c->GetType() != kMtfFieldGroup && c->GetFieldNumber() == entry) {
                return c;
            }
        }
        return nullptr;
    }

    // Each part in turn: a single position's entries, or a presence bit and the occurrences of a
    // group, each followed by a bit telling whether another one follows.
    void Set(const MtfNode* set, const Cat::SetDef& def)
    {
        // The part index pi is compared with PartOfChild. Each group node is written under the one
        // part it belongs to, in the order of the tree.
        for (std::size_t pi = 0; pi < def.parts.size(); ++pi) {
            const Cat::LayoutPart& part = def.parts[pi];
            if (!part.group) {
                Entries(set, def, part);
                continue;
            }
            std::vector<const MtfNode*> groups;
            for (const MtfNode* c = set->GetFirstChild(); c; c = c->next) {
                if (c->GetType() == kMtfFieldGroup && PartOfChild(def, c) == static_cast<int>(pi)) {
                    groups.push_back(c);
                }
            }
            // Unlike a non-repeatable set, every group occurrence is followed by a continuation
            // bit. Two groups give 1 [g] 1 [g] 0.
            out_.Put(groups.empty() ? 0 : 1, 1);
            for (std::size_t g = 0; g < groups.size(); ++g) {
                Entries(groups[g], def, part);
                out_.Put(g + 1 < groups.size() ? 1 : 0, 1);
            }
        }
    }

    void Entries(const MtfNode* parent, const Cat::SetDef& def, const Cat::LayoutPart& part)
    {
        // Entry numbers are 1-based indexes into def.fields, taken over the part's inclusive
        // range.
        for (int e = part.firstEntry; e <= part.lastEntry; ++e) {
            const Cat::FieldEntry& entry = def.fields[static_cast<std::size_t>(e - 1)];
            // Set before each field so that any refusal raised while writing it names this set and
            // position.
            where_ = def.key + " field " + std::to_string(entry.position);
            Field(Child(parent, e), entry);
        }
    }

    void Refuse(const std::string& what)
    {
        // An identical message is kept only once, however often it is raised.
        result_.ok = false;
        if (std::find(result_.refused.begin(), result_.refused.end(), what) == result_.refused.end()) {
            result_.refused.push_back(what);
        }
    }

    void Field(const MtfNode* node, const Cat::FieldEntry& entry)
    {
        const Cat::Format* fmt = type_.FormatOf(entry);
        std::string text = FieldText(node);
        // A missing node, empty text or the package's no-data marker all count as absent and take
        // only the 0 bit. A present field with no known format takes only the 1 bit.
        bool present = node && !text.empty() && text != type_.Pkg().noData;
        out_.Put(present ? 1 : 0, 1);
        if (!present || !fmt) {
            return;
        }
        if (fmt->kind == 'C') {
            std::vector<std::string> parts;
            // Component values come from the subfield nodes when the field is a composite node,
            // and from splitting the field text otherwise. Components missing from either source
            // are treated as empty.
            if (node->GetType() == kMtfComposite) {
                for (std::size_t c = 1; c <= fmt->components.size(); ++c) {
                    const MtfNode* sub = nullptr;
                    for (const MtfNode* s = node->GetFirstChild(); s; s = s->next) {
                        // The loop does not stop at the first match, so a later subfield with the
                        // same component number wins.
                        if (s->GetComponentNumber() == static_cast<int>(c)) {
                            sub = s;
                        }
                    }
                    parts.push_back(sub && sub->GetText() ? sub->GetText() : "");
                }
            } else {
                parts = SplitComposite(type_.Pkg(), *fmt, text);
            }
            for (std::size_t c = 0; c < fmt->components.size(); ++c) {
                const Cat::Format* cf = type_.Pkg().FindFormat(fmt->components[c].format);
                std::string v = c < parts.size() ? parts[c] : std::string();
                bool has = !v.empty() && v != type_.Pkg().noData;
                // Each component gets its own presence bit. A component is written only when its
                // format is found, and the decoder reads it in the same order.
                out_.Put(has ? 1 : 0, 1);
                if (has && cf) {
                    Value(*cf, v);
                }
            }
            return;
        }
        Value(*fmt, text);
    }

    void Value(const Cat::Format& fmt, const std::string& v)
    {
        if (fmt.vmfKind == 'N') {
            std::uint64_t n = 0;
            // At most ten digits fit the 64-bit accumulator without overflow.
            bool digits = !v.empty() && v.size() <= 10;
            for (char c : v) {
                if (c < '0' || c > '9') {
                    digits = false;
                } else {
                    n = n * 10 + static_cast<std::uint64_t>(c - '0');
                }
            }
            // A value must fit in vmfWidth bits. With width 7, "127" is written as is, while "128"
            // or "12a" is refused and written as 0.
            if (!digits || n >= (std::uint64_t{1} << fmt.vmfWidth)) {
                Refuse(where_ + ": " + v);
                n = 0;
            }
            out_.Put(static_cast<std::uint32_t>(n), fmt.vmfWidth);
            return;
        }
        // A width of 0 means up to 1024 characters. A longer value is refused and cut to the
        // width.
        int width = fmt.vmfWidth > 0 ? fmt.vmfWidth : 1024;
        if (static_cast<int>(v.size()) > width) {
            Refuse(where_ + ": " + v);
        }
        int n = 0;
        for (char c : v) {
            if (n == width) {
                break;
            }
            auto u = static_cast<unsigned char>(c);
            // Decoding refuses control characters: a value holding one would never open again.
            if (u >= 0x7F || u < 0x20) {
                Refuse(where_ + ": " + v);
                u = '?';
            }
            out_.Put(u, 7);
            ++n;
        }
        // A value that fills the width gets no DEL. With width 3, "AB" takes 21 bits (A, B, DEL),
        // and "ABC" also takes 21 bits, with no DEL.
        if (n < width) {
            out_.Put(kDel, 7);
        }
    }

    const TypeView& type_;
    BitWriter out_;
    VmfEncoded result_;
    std::string where_; // the set and field being written
};

// ---- decoding ----

// A body that does not decode completely and exactly is refused, never opened in part.
[[noreturn]] void Undecodable(const TypeView& type, const std::string& why)
{
    // The exception carries the message identifier, both in the text and as a separate argument.
    throw Exception(kCannotParse,
                    "The binary data cannot be read as a " + type.Msg().identifier + " message: " + why,
                    type.Msg().identifier);
}

class Decoder
{
public:
    // Holds a view of bytes, so the caller's buffer must outlive the Decoder.
    Decoder(const TypeView& type, std::string_view bytes) : type_(type), in_(bytes) {}

    MtfNode* Run()
    {
        // The sets are chained as siblings and stay with head until the padding check passes. Only
        // then is the list released to the caller.
        MtfNodeList head;
        MtfNode* tail = nullptr;
        const auto& msg = type_.Msg();
        for (int n = 1; n <= msg.Count(); ++n) {
            const auto& e = msg.Entry(n);
            if (e.kind != Cat::EntryKind::Set) {
                continue;
            }
            if (!Bit()) {
                continue;
            }
            // The presence bit already announced the first occurrence. Because of the && order, a
            // continuation bit is read only for repeatable sets, which mirrors the encoder.
            do {
                MtfNode* set = MtfNode::Create(kMtfSet, n, 0, 0);
                if (tail) {
                    tail->next = set;
                } else {
                    head.reset(set);
                }
                tail = set;
                Set(set, *type_.SetOf(n));
            } while (e.repeatable && Bit());
        }
        // Fewer than eight bits may remain, and all must be zero. With 21 bits used in 3 bytes, 3
        // zero bits are left. A fourth byte would leave 11 bits and be refused.
        if (!in_.OnlyPaddingLeft()) {
            Undecodable(type_, "data is left over after the last set");
        }
        return head.release();
    }

private:
    bool Bit() { return Get(1) != 0; }

    std::uint32_t Get(int bits)
    {
        std::uint32_t v = 0;
        // Running short throws instead of returning a partial value, so no half-read tree escapes.
        if (!in_.Get(bits, v)) {
            Undecodable(type_, "the data ends early");
        }
        return v;
    }

    void Set(MtfNode* set, const Cat::SetDef& def)
    {
        int n = set->GetSetNumber();
        for (const Cat::LayoutPart& part : def.parts) {
            if (!part.group) {
                Entries(set, n, def, part);
                continue;
            }
            if (!Bit()) {
                continue;
            }
            // A group's field number is its part's first entry. A continuation bit follows every
            // group, as in the encoder.
            do {
                MtfNode* g = MtfNode::Create(kMtfFieldGroup, n, part.firstEntry, 0);
                LinkChild(set, g);
                Entries(g, n, def, part);
            } while (Bit());
        }
    }

    void Entries(MtfNode* parent, int setNumber, const Cat::SetDef& def, const Cat::LayoutPart& part)
    {
        for (int e = part.firstEntry; e <= part.lastEntry; ++e) {
            Field(parent, setNumber, e, def.fields[static_cast<std::size_t>(e - 1)]);
        }
    }

    void Field(MtfNode* parent, int setNumber, int entryNumber, const Cat::FieldEntry& entry)
    {
        // An absent field creates no node at all.
        if (!Bit()) {
            return;
        }
        const Cat::Format* fmt = type_.FormatOf(entry);
        if (fmt->kind == 'C') {
            // The composite node is linked before its components, so it exists even if every
            // component bit is 0.
            MtfNode* composite = MtfNode::Create(kMtfComposite, setNumber, entryNumber, 0);
            LinkChild(parent, composite);
            for (std::size_t c = 0; c < fmt->components.size(); ++c) {
                if (!Bit()) {
                    continue;
                }
                const Cat::Format* cf = type_.Pkg().FindFormat(fmt->components[c].format);
                MtfNode* sub = MtfNode::Create(kMtfSubfield, setNumber, entryNumber, static_cast<int>(c) + 1);
                LinkChild(composite, sub);
                sub->SetText(Value(*cf).c_str());
            }
            return;
        }
        MtfNode* field = MtfNode::Create(kMtfPlainField, setNumber, entryNumber, 0);
        LinkChild(parent, field);
        field->SetText(Value(*fmt).c_str());
    }

    std::string Value(const Cat::Format& fmt)
    {
        if (fmt.vmfKind == 'N') {
            const std::uint32_t value = Get(fmt.vmfWidth);
            // A maxLength of 0 skips the check. With maxLength 3, the value 1000 has four digits
            // and makes the whole body undecodable.
            if (fmt.maxLength && static_cast<int>(std::to_string(value).size()) > fmt.maxLength) {
                Undecodable(type_, "the value " + std::to_string(value) + " does not fit " + fmt.name);
            }
            return NumberText(fmt, value);
        }
        // Reads at most width characters, so a full-width value needs no DEL. Seven bits cannot
        // exceed 0x7F, so only DEL and control codes need checks.
        int width = fmt.vmfWidth > 0 ? fmt.vmfWidth : 1024;
        std::string v;
        for (int i = 0; i < width; ++i) {
            std::uint32_t c = Get(7);
            if (c == kDel) {
                break;
            }
            if (c < 0x20) {
                Undecodable(type_, "a control character stands in " + fmt.name);
            }
            v += static_cast<char>(c);
        }
        return v;
    }

    const TypeView& type_;
    BitReader in_;
};

} // namespace

VmfEncoded EncodeVmf(const TypeView& type, const MtfNode* first)
{
    // A fresh Encoder per call keeps the output and refusals of separate calls apart.
    return Encoder(type).Run(first);
}

ParseOutput DecodeVmf(const TypeView& type, std::string_view bytes)
{
    ParseOutput out;
    // Only the tree is filled in. Decoding either succeeds completely or throws, so no parse
    // errors are collected.
    out.tree.reset(Decoder(type, bytes).Run());
    return out;
}

} // namespace Forms::Engine
