// Tree validation.
#include "formsengine/validate/Validator.h"

#include "formsengine/core/Codes.h"
#include "formsengine/core/FieldCheck.h"
#include "formsengine/core/SetLayout.h"
#include "formsengine/core/VmfNumber.h"
#include "formsengine/text/NodeBuild.h"
#include "formsengine/text/TextParser.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <vector>

namespace Forms::Engine {

namespace {

using Cat::EntryKind;

// Checks a tree against its message definition and gathers every finding in errors. Level walks a
// list of sets and segments for order, repetition and missing sets. Set and Field check what a set
// holds, and mask_ selects which kinds of check run.
class Validator
{
public:
    Validator(const TypeView& type, int mask, const MtfNode* root = nullptr)
        : type_(type), msg_(type.Msg()), mask_(mask), root_(root)
    {
    }

    // Checks one level of sets, where parent is the segment's entry number, or 0 for the message
    // itself. Each segment is checked again inside, with its own entry number as the parent. Sets
    // are checked as they are met, and missing sets are reported after the whole level has been
    // read.
    void Level(const MtfNode* first, int parent, bool checkMissing)
    {
        // The last set entry accepted in order. Run and repetition limits are counted against it,
        // while sets found out of order leave it unchanged.
        int lastEntry = 0;
        int run = 0; // occurrences of lastEntry in a row
        // How often each set of the definition occurs at this level, and which of the level's sets
        // stand out of order, in the order the level holds them: tables by number and by place, not
        // by node, so that a level of many sets is read straight through.
        std::vector<int> seen(static_cast<std::size_t>(msg_.Count()) + 1, 0);
        // The flags follow only those sets whose entry belongs to this level. That is why ordered
        // is advanced only for them, which keeps it in step with OutOfOrder's list.
        const std::vector<bool> moved =
            (mask_ & kCheckSets) ? OutOfOrder(first, parent) : std::vector<bool>();
        std::size_t ordered = 0; // the level's sets met so far, as OutOfOrder lists them
        for (const MtfNode* n = first; n; n = n->next) {
            int t = n->GetType();
            if (t != kMtfSet && t != kMtfSegment) {
                continue;
            }
            int a = n->GetSetNumber();
            // Unrecognised sets are reported here only. The known keys are built once, the first
            // time such a set needs them.
            if (t == kMtfSet && a == kUnrecognisedSet) {
                if (mask_ & kCheckSets) {
                    if (keys_.empty()) {
                        keys_ = KnownKeys(type_);
                    }
                    Add(kErrUnknownSet, n, 0, 0, UnrecognisedSetText(n->GetName(), keys_));
                }
                continue;
            }
            // A set whose number lies beyond the message's set list has no place in the order.
            // Only its fields are checked, and Set returns at once when the type gives it no
            // definition.
            if (t == kMtfSet && a > msg_.Count()) {
                Set(n);
                continue;
            }
            // A set numbered below 1, or a segment numbered beyond the list, cannot be looked up
            // with msg_.Entry. It is reported and otherwise skipped, so seen is not counted for
            // it.
            if (a < 1 || a > msg_.Count()) {
                if (mask_ & kCheckSets) {
                    Add(kErrUnknownSet, n, 0, 0, "unknown set number " + std::to_string(a));
                }
                continue;
            }
            if (mask_ & kCheckSets) {
                const auto& e = msg_.Entry(a);
                // When e.parent differs, the && skips the lookup, so ordered moves only for sets
                // OutOfOrder listed. A set belonging to another level is out of order either way.
                const bool out = e.parent == parent && moved[ordered++];
                if (e.parent != parent || out) {
                    Add(kErrSetOrder, n, 0, 0, "set " + e.key + " is out of order");
                } else {
                    // Run counts identical entries in a row. With maxRepeat 3, the fourth set in a
                    // row is reported and the fifth is not, so each run is reported once.
                    run = a == lastEntry ? run + 1 : 1;
                    if (a == lastEntry && !e.repeatable) {
                        Add(kErrSetRepeated, n, 0, 0, e.key + " occurs more often than allowed");
                    } else if (e.maxRepeat && run == e.maxRepeat + 1) {
                        Add(kErrSetRepeated, n, 0, 0,
                            (e.kind == EntryKind::Start ? "segment " + e.longName : "set " + e.key) +
                                " occurs more than " + std::to_string(e.maxRepeat) + " times");
                    }
                    lastEntry = a;
                }
            }
            // Out-of-order sets are counted as seen too. A set that stands in the wrong place is
            // then not also reported as missing.
            ++seen[static_cast<std::size_t>(a)];
            if (t == kMtfSegment) {
                Level(n->GetFirstChild(), a, true);
            } else {
                Set(n);
            }
        }
        if (checkMissing && (mask_ & kCheckSets)) {
            Missing(first, parent, seen);
        }
    }

    // Findings in the order the checks met them; ValidateTree and ValidateFieldNode move them out.
    ErrorRecs errors;

    // Checks a set's fields, field group repetition and mandatory fields. Place is the field's
    // 1-based place in the set, counted through the members of each group, so a group of two
    // members after one field gives places 2 and 3.
    void Set(const MtfNode* set)
    {
        int a = set->GetSetNumber();
        const Cat::SetDef* def = type_.SetOf(a);
        if (!def) {
            return;
        }
        int place = 0;
        // Counts the group nodes met for each layout part. A repeat limit is reported once, at the
        // node just past it.
        std::vector<int> occurrences(def->parts.size(), 0); // group nodes per part
        std::vector<int> present;
        for (const MtfNode* c = set->GetFirstChild(); c; c = c->next) {
            if (c->GetType() == kMtfFieldGroup) {
                // A group node that fits no layout part has no limit or mandatory members to
                // check. Its members are still checked as fields.
                int part = PartOfChild(*def, c);
                const Cat::LayoutPart* gp = part >= 0 ? &def->parts[static_cast<std::size_t>(part)] : nullptr;
                int count = gp ? ++occurrences[static_cast<std::size_t>(part)] : 0;
                if ((mask_ & kCheckFieldCount) && gp && gp->maxRepeat && count == gp->maxRepeat + 1) {
                    Add(kErrTooManyFields, c, place + 1, 0,
                        "the field group occurs more than " + std::to_string(gp->maxRepeat) + " times");
                }
                std::vector<int> members;
                for (const MtfNode* m = c->GetFirstChild(); m; m = m->next) {
                    ++place;
                    Field(m, place);
                    if (const auto* fe = type_.FieldOf(a, m->GetFieldNumber())) {
                        members.push_back(fe->position);
                    }
                }
                // Each position of the group part must be held by some member of this group node.
                // Only the first field entry defined at a position decides whether that position
                // is mandatory.
                if ((mask_ & kCheckMandatoryFields) && gp && gp->group) {
                    for (int p = gp->firstPosition; p <= gp->lastPosition; ++p) {
                        const Cat::FieldEntry* f = FirstAt(*def, p);
                        if (f && Required(*f, set) &&
                            std::find(members.begin(), members.end(), p) == members.end()) {
                            Add(kErrMandatoryEmpty, c, place, 0, "mandatory field " + f->name + " is empty");
                        }
                    }
                }
                continue;
            }
            // Place counts a field that is not in the set too, so later fields keep the places
            // they have in the text.
            ++place;
            const Cat::FieldEntry* fe = type_.FieldOf(a, c->GetFieldNumber());
            if (!fe) {
                if (mask_ & kCheckFieldCount) {
                    Add(kErrTooManyFields, c, place, 0,
                        "field number " + std::to_string(c->GetFieldNumber()) + " is not part of the set");
                }
                continue;
            }
            present.push_back(fe->position);
            Field(c, place);
        }
        // For parts that are not groups, only a part's first position is checked against the
        // fields present.
        if (mask_ & kCheckMandatoryFields) {
            for (const Cat::LayoutPart& part : def->parts) {
                const Cat::FieldEntry* f = part.group ? nullptr : FirstAt(*def, part.firstPosition);
                if (f && Required(*f, set) &&
                    std::find(present.begin(), present.end(), part.firstPosition) == present.end()) {
                    Add(kErrMandatoryEmpty, set, part.firstPosition, 0,
                        "mandatory field " + f->name + " is empty" + Because(*f));
                }
            }
        }
        // Fixed values come from the message's set list, so a set numbered beyond it has none to
        // check.
        if ((mask_ & kCheckFixedValues) && a >= 1 && a <= msg_.Count()) {
            Fixed(set, a);
        }
    }

    // Checks one field value. An empty or no-data value can only fail the mandatory check. Any
    // other value is checked for format and legal values, then for a leading descriptor and for
    // VMF number form. A format fault stops the later checks.
    void Field(const MtfNode* node, int place)
    {
        int a = node->GetSetNumber();
        const Cat::FieldEntry* fe = type_.FieldOf(a, node->GetFieldNumber());
        if (!fe) {
            return;
        }
        const Cat::Format* fmt = type_.FormatOf(*fe);
        std::string value = FieldText(node);
        bool empty = value.empty() || value == type_.Pkg().noData;
        if (empty) {
            // Fixed positions too: "-" in MSGID standard or version only widens identification.
            if ((mask_ & kCheckMandatoryFields) && Required(*fe, OwnSet(node))) {
                Add(kErrMandatoryEmpty, node, place, 0,
                    "mandatory field " + fe->name + " is empty" + Because(*fe), value);
            }
            return;
        }
        if (!fmt) {
            return;
        }
        // Only the format and legal-value bits of the mask are passed on, so CheckValue runs just
        // the checks asked for.
        CheckResult r = CheckValue(type_.Pkg(), *fmt, value, mask_ & (kCheckFieldFormat | kCheckLegalValues));
        if (r.error) {
            Add(r.error, node, place, r.component, r.detail, value);
            return;
        }
        // The text form would read the value's beginning as another field's descriptor; a field
        // with a descriptor of its own is written with it and keeps the value.
        const Cat::SetDef* def = type_.SetOf(a);
        std::string read = value;
        // LeadingDescriptor takes a field text with its line breaks removed, so the value is
        // stripped of them before the test.
        std::erase_if(read, [](char c) { return c == '\n' || c == '\r'; });
        int named = 0;
        // Columnar sets are left out of this check.
        if ((mask_ & kCheckFieldFormat) && fe->descriptor.empty() && def && !def->columnar &&
            LeadingDescriptor(*def, read, &named) != 0) {
            Add(kErrFieldContent, node, place, 0,
                "the value begins like the descriptor of field " + std::to_string(named) +
                    " and cannot be written in the text form",
                value);
        }
        if (mask_ & kCheckFieldFormat) {
            NumbersAsWritten(node, place, *fmt, value);
        }
    }

private:
    // A VMF number is written as its value in bits: zeros before it beyond the format's shortest
    // length do not come back. Such a value is named with the form a save writes and every road
    // reads back, so the user sees the change before it is made.
    void NumbersAsWritten(const MtfNode* node, int place, const Cat::Format& fmt, const std::string& value)
    {
        // WrittenNumber gives a value only when the text would change on a save. Nothing is
        // reported otherwise.
        if (const std::optional<std::string> written = WrittenNumber(fmt, value)) {
            Add(kErrFieldContent, node, place, 0, "the value is written as " + *written, value);
        }
    }

    // A 'C' field is required only while its condition holds. For a part of a message that naming
    // another set never holds, so such a field is not required.
    bool Required(const Cat::FieldEntry& f, const MtfNode* set) const
    {
        return f.occurrence == 'M' || (f.occurrence == 'C' && Holds(f.condition, set));
    }

    static std::string Because(const Cat::FieldEntry& f)
    {
        // Only a conditional field gets a reason, such as " (required while field 3 of set AMPN is
        // present)".
        return f.occurrence == 'C' ? Because(f.condition) : "";
    }

    static std::string Because(const Cat::Condition& c)
    {
        if (c.Empty()) {
            return {};
        }
        std::string what =
            c.field ? "field " + std::to_string(c.field) + " of set " + c.setKey : "set " + c.setKey;
        return c.value.empty() ? " (required while " + what + " is present)"
                               : " (required while " + what + " is " + c.value + ")";
    }

    static const MtfNode* OwnSet(const MtfNode* node)
    {
        while (node && node->GetType() != kMtfSet) {
            node = node->parent;
        }
        return node;
    }

    // Whether a condition holds: within own set when it names the set's own key, else anywhere in
    // the message (never for a part of a message, whose other sets are not known).
    bool Holds(const Cat::Condition& c, const MtfNode* own) const
    {
        if (c.Empty()) {
            return false;
        }
        // A condition naming the own set's key is judged on that set alone, not on other sets that
        // carry the same key.
        if (own && type_.KeyOf(own->GetSetNumber()) == c.setKey) {
            return SetMeets(own, c);
        }
        // When root_ is null, AnySetMeets starts from nothing and returns false.
        return AnySetMeets(root_, c);
    }

    bool AnySetMeets(const MtfNode* node, const Cat::Condition& c) const
    {
        for (; node; node = node->next) {
            // Segments are searched through their children, so a set nested at any depth can meet
            // the condition.
            if (node->GetType() == kMtfSegment && AnySetMeets(node->GetFirstChild(), c)) {
                return true;
            }
            // Unrecognised sets are skipped before KeyOf, since their number names no entry.
            if (node->GetType() == kMtfSet && node->GetSetNumber() != kUnrecognisedSet &&
                type_.KeyOf(node->GetSetNumber()) == c.setKey && SetMeets(node, c)) {
                return true;
            }
        }
        return false;
    }

    bool SetMeets(const MtfNode* set, const Cat::Condition& c) const
    {
        // A condition without a field holds as soon as the set is present.
        if (c.field == 0) {
            return true;
        }
        for (const MtfNode* child = set->GetFirstChild(); child; child = child->next) {
            const MtfNode* first = child->GetType() == kMtfFieldGroup ? child->GetFirstChild() : child;
            // For a group child, the loop runs over its members; for any other child, f becomes
            // null after the child itself. The value must hold data and, when the condition names
            // one, match it without regard to case.
            for (const MtfNode* f = first; f; f = child->GetType() == kMtfFieldGroup ? f->next : nullptr) {
                const Cat::FieldEntry* fe = type_.FieldOf(set->GetSetNumber(), f->GetFieldNumber());
                std::string v = FieldText(f);
                if (fe && fe->position == c.field && !v.empty() && v != type_.Pkg().noData &&
                    (c.value.empty() || EqualNoCase(v, c.value))) {
                    return true;
                }
            }
        }
        return false;
    }

    // The sets of a level that stand out of order: those outside the longest run of the level's
    // sets in definition order, so that a moved set is blamed rather than every set it passed.
    // Among runs of equal length the one ending on the smallest entries is kept, which blames a
    // set that came too early.
    // The answer holds one flag for each of those sets, in the level's order.
    std::vector<bool> OutOfOrder(const MtfNode* first, int parent) const
    {
        // Only sets and segments of this level are listed, in the same way and order as Level
        // advances ordered.
        std::vector<int> entries;
        for (const MtfNode* n = first; n; n = n->next) {
            int a = n->GetSetNumber();
            if ((n->GetType() == kMtfSet || n->GetType() == kMtfSegment) && a >= 1 && a <= msg_.Count() &&
                msg_.Entry(a).parent == parent) {
                entries.push_back(a);
            }
        }
        // Finds the longest non-decreasing run of entry numbers. Because upper_bound lets an equal
        // entry extend a run, repeats of one set stay in order. For entries 1,3,2,4, tails ends as
        // indexes 0,2,3, the walk back keeps 1,2,4, and only set 3 is flagged.
        std::vector<std::size_t> tails;                            // index ending the best run of each length
        std::vector<std::size_t> before(entries.size(), SIZE_MAX); // previous index in that run
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto at = std::upper_bound(tails.begin(), tails.end(), entries[i],
                                       [&](int value, std::size_t t) { return value < entries[t]; });
            if (at != tails.begin()) {
                before[i] = *(at - 1);
            }
            if (at == tails.end()) {
                tails.push_back(i);
            } else {
                *at = i;
            }
        }
        std::vector<bool> moved(entries.size(), true);
        // Walks back from the end of the longest run through before, clearing the flag of each set
        // on it. SIZE_MAX marks the run's start, or an empty level.
        for (std::size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = before[i]) {
            moved[i] = false;
        }
        return moved;
    }

    // The first field entry defined at a position, which is the first alternative when there are
    // several. Null when none is defined there.
    static const Cat::FieldEntry* FirstAt(const Cat::SetDef& def, int position)
    {
        for (const auto& f : def.fields) {
            if (f.position == position) {
                return &f;
            }
        }
        return nullptr;
    }

    void Fixed(const MtfNode* set, int a)
    {
        // Only fixed values marked '!' are enforced. Place here counts every child of the set,
        // group nodes included, and the values of group members are not compared.
        for (const auto& fixed : msg_.Entry(a).fixed) {
            if (fixed.marker != '!') {
                continue;
            }
            int place = 0;
            for (const MtfNode* c = set->GetFirstChild(); c; c = c->next) {
                ++place;
                const Cat::FieldEntry* fe = type_.FieldOf(a, c->GetFieldNumber());
                if (!fe || fe->position != fixed.position || c->GetType() == kMtfFieldGroup) {
                    continue;
                }
                std::string v = FieldText(c);
                if (!v.empty() && v != type_.Pkg().noData && !EqualNoCase(v, fixed.text)) {
                    Add(kErrMessageId, c, place, 0, "value '" + v + "' differs from '" + fixed.text + "'", v);
                }
            }
        }
    }

    static bool EqualNoCase(const std::string& a, const std::string& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   // The casts to unsigned char keep std::toupper defined for bytes above 127.
                   return std::toupper(static_cast<unsigned char>(x)) ==
                          std::toupper(static_cast<unsigned char>(y));
               });
    }

    // Reports each required set or segment of the level that was never seen and for which no
    // alternative of its kind was seen. These errors carry the entry number instead of a node,
    // since there is no node to point to.
    void Missing(const MtfNode* first, int parent, const std::vector<int>& seen)
    {
        int from = parent ? parent + 1 : 1;
        // A segment's own sets lie between its start entry and its partner, the end entry.
        int to = parent ? msg_.Entry(parent).partner - 1 : msg_.Count();
        for (int n = from; n <= to; ++n) {
            const auto& e = msg_.Entry(n);
            if (e.parent != parent || e.kind == EntryKind::End) {
                continue;
            }
            // Passing null as the own set means the condition is judged over the whole message.
            bool required = e.occurrence == 'M' || (e.occurrence == 'C' && Holds(e.condition, nullptr));
            if (required && seen[static_cast<std::size_t>(n)] == 0 && !AlternativeSeen(n, parent, seen)) {
                ErrorRec r;
                r.number = kErrMissingSet;
                r.ghostNumber = n;
                r.setDefinition = n;
                r.detail = (e.kind == EntryKind::Start ? "segment " + e.longName : "set " + e.key) +
                           " is missing" + Because(e.condition);
                errors.push_back(r);
            }
            if (e.kind == EntryKind::Start) {
                // Jumps to the segment's end entry, so that the sets inside it are not taken as
                // this level's sets.
                n = e.partner;
            }
        }
    }

    bool AlternativeSeen(int n, int parent, const std::vector<int>& seen) const
    {
        // A blank letter means the entry has no alternatives. Otherwise any seen entry of this
        // level with the same letter stands in for it.
        char alt = msg_.Entry(n).alternative;
        if (alt == ' ') {
            return false;
        }
        for (int a = 1; a <= msg_.Count(); ++a) {
            if (seen[static_cast<std::size_t>(a)] != 0 && msg_.Entry(a).alternative == alt &&
                msg_.Entry(a).parent == parent) {
                return true;
            }
        }
        return false;
    }

    void Add(int number, const MtfNode* node, int place, int component, std::string detail,
             std::string value = {})
    {
        ErrorRec r;
        r.number = number;
        r.node = node;
        r.fieldNumber = place;
        r.componentNumber = component;
        r.detail = std::move(detail);
        r.value = std::move(value);
        errors.push_back(std::move(r));
    }

    const TypeView& type_;
    const Cat::MessageDef& msg_;
    int mask_;
    const MtfNode* root_;           // the whole message, null for a part of one
    std::vector<std::string> keys_; // the type's keys, once an unrecognised set needs them
};

} // namespace

// With pn > 0 the tree is a part of a message. Root is then null, so conditions that name other
// sets never hold. Sets at the top are checked only by their fields, not by their order.
ErrorRecs ValidateTree(const TypeView& type, int mask, const MtfNode* first, int pn)
{
    Validator v(type, mask, pn > 0 ? nullptr : first);
    if (pn > 0) {
        // A section: its segments are checked inside, the message-level set list is not.
        for (const MtfNode* n = first; n; n = n->next) {
            if (n->GetType() == kMtfSegment) {
                v.Level(n->GetFirstChild(), n->GetSetNumber(), true);
            } else if (n->GetType() == kMtfSet) {
                v.Set(n);
            }
        }
    } else {
        v.Level(first, 0, true);
    }
    return std::move(v.errors);
}

ErrorRecs SetErrorsLeftToValidation(const ErrorRecs& parseErrors, int mask)
{
    ErrorRecs out;
    for (const auto& e : parseErrors) {
        // When set checks run, Level reports unknown, out-of-order and repeated sets again for the
        // nodes in the tree. Such parse errors that point at a node are dropped so that each is
        // reported once, while those without a node are kept.
        bool again = (mask & kCheckSets) && e.node &&
                     (e.number == kErrUnknownSet || e.number == kErrSetOrder || e.number == kErrSetRepeated);
        if (!again) {
            out.push_back(e);
        }
    }
    return out;
}

ErrorRecs ValidateFieldNode(const TypeView& type, const MtfNode* node, int mask)
{
    // No root is given, so a conditional field whose condition names another set is never required
    // here.
    Validator v(type, mask);
    if (node->GetType() == kMtfFieldGroup) {
        int place = 0;
        // The members of a group are numbered from 1 within the group.
        for (const MtfNode* m = node->GetFirstChild(); m; m = m->next) {
            v.Field(m, ++place);
        }
    } else if (node->GetType() == kMtfSubfield) {
        // A lone sub-field is checked against its component format.
        return v.errors;
    } else {
        v.Field(node, 1);
    }
    return std::move(v.errors);
}

} // namespace Forms::Engine
