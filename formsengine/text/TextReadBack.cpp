// Whether the text form of a tree reads back into the fields it was written from.
#include "formsengine/text/TextReadBack.h"

#include "base/engine/EngineException.h"
#include "formsengine/core/FieldCheck.h"
#include "formsengine/text/NodeBuild.h"
#include "formsengine/text/TextParser.h"

#include <algorithm>
#include <map>

namespace Forms::Engine {

namespace {

std::string Where(const TypeView& type, int setNumber, int position)
{
    return type.KeyOf(setNumber) + " field " + std::to_string(position);
}

bool HoldsValue(const TypeView& type, const std::string& text)
{
    return !text.empty() && text != type.Pkg().noData;
}

// The components of an expanded composite as the text form gives them back: joined, then split
// by their lengths (the no-data marker stays whole, as the reader keeps it).
void CheckComposite(const TypeView& type, const MtfNode* composite, std::vector<std::string>& refused)
{
    const Cat::FieldEntry* entry = type.FieldOf(composite->GetSetNumber(), composite->GetFieldNumber());
    const Cat::Format* format = entry ? type.FormatOf(*entry) : nullptr;
    const std::string written = FieldText(composite);
    if (!format || format->kind != 'C' || !HoldsValue(type, written)) {
        return;
    }
    std::vector<std::string> held;
    for (const MtfNode* c = composite->GetFirstChild(); c; c = c->next) {
        held.emplace_back(c->GetText() ? c->GetText() : "");
    }
    while (!held.empty() && held.back().empty()) {
        held.pop_back();
    }
    const std::vector<std::string> read = SplitComposite(type.Pkg(), *format, written);
    if (read == held) {
        return;
    }
    // The join is the same, so the first difference lies within what the composite holds.
    std::size_t i = 0;
    while (i + 1 < held.size() && i < read.size() && held[i] == read[i]) {
        ++i;
    }
    std::string what =
        Where(type, composite->GetSetNumber(), entry->position) + " component " + std::to_string(i + 1);
    if (i < format->components.size()) {
        const Cat::Format* component = type.Pkg().FindFormat(format->components[i].format);
        what += " (" + format->components[i].name + ", " +
                std::to_string(component ? component->maxLength : 0) + " characters)";
    }
    what += held[i].empty() ? " is empty while a later component holds a value" : ": " + held[i];
    refused.push_back(std::move(what));
}

void CheckComposites(const TypeView& type, const MtfNode* first, std::vector<std::string>& refused)
{
    for (const MtfNode* n = first; n; n = n->next) {
        if (n->GetType() == kMtfComposite) {
            CheckComposite(type, n, refused);
        } else if (n->IsContainer()) {
            CheckComposites(type, n->GetFirstChild(), refused);
        }
    }
}

// The text form writes a field's value, not which of the alternatives at its position holds it:
// the reader takes the value for the first alternative that accepts it, else the first one. A
// value some alternative accepts reads back whole as that one (the text cannot say more, and a
// valid message must stay savable); one that none accepts would come back as the first
// alternative though another holds it, so it is refused.
void CheckAlternatives(const TypeView& type, const MtfNode* first, std::vector<std::string>& refused)
{
    for (const MtfNode* n = first; n; n = n->next) {
        const int kind = n->GetType();
        if (kind != kMtfField && kind != kMtfPlainField && kind != kMtfComposite) {
            if (n->IsContainer()) {
                CheckAlternatives(type, n->GetFirstChild(), refused);
            }
            continue;
        }
        const Cat::SetDef* def = type.SetOf(n->GetSetNumber());
        const Cat::FieldEntry* entry = type.FieldOf(n->GetSetNumber(), n->GetFieldNumber());
        const std::string written = FieldText(n);
        if (!def || !entry || !HoldsValue(type, written)) {
            continue;
        }
        int read = 0;
        const Cat::FieldEntry* taken = EntryReadFor(type.Pkg(), *def, entry->position, written, read);
        if (taken != nullptr && read != n->GetFieldNumber() && !EntryAccepts(type.Pkg(), *taken, written)) {
            refused.push_back(Where(type, n->GetSetNumber(), entry->position) + " (" + entry->name +
                              "): " + written + " (read back as " + taken->name + ")");
        }
    }
}

// A group part followed, anywhere later in the set, by another group part: where the first ends
// depends on the values read.
bool GroupsSideBySide(const Cat::SetDef& def)
{
    bool group = false;
    for (const Cat::LayoutPart& part : def.parts) {
        if (part.group != 0 && group) {
            return !def.columnar;
        }
        group = group || part.group != 0;
    }
    return false;
}

void CollectSets(const MtfNode* first, std::vector<const MtfNode*>& sets)
{
    for (const MtfNode* n = first; n; n = n->next) {
        if (n->GetType() == kMtfSegment) {
            CollectSets(n->GetFirstChild(), sets);
        } else if (n->GetType() == kMtfSet) {
            sets.push_back(n);
        }
    }
}

struct PlacedValue
{
    int position = 0;
    std::string value;

    bool operator==(const PlacedValue&) const = default;
};

// The values a set holds, each with its field position, in the order of the tree.
std::vector<PlacedValue> PlacedValues(const TypeView& type, const MtfNode* set)
{
    std::vector<PlacedValue> values;
    auto add = [&](const MtfNode* field) {
        const Cat::FieldEntry* entry = type.FieldOf(set->GetSetNumber(), field->GetFieldNumber());
        std::string text = FieldText(field);
        if (entry && HoldsValue(type, text)) {
            values.push_back({entry->position, std::move(text)});
        }
    };
    for (const MtfNode* c = set->GetFirstChild(); c; c = c->next) {
        if (c->GetType() != kMtfFieldGroup) {
            add(c);
            continue;
        }
        for (const MtfNode* f = c->GetFirstChild(); f; f = f->next) {
            add(f);
        }
    }
    return values;
}

// The first value of the set written that the set read back does not hold in its place.
void CompareSet(const TypeView& type, const MtfNode* written, const MtfNode* read,
                std::vector<std::string>& refused)
{
    const std::vector<PlacedValue> held = PlacedValues(type, written);
    const std::vector<PlacedValue> back = read ? PlacedValues(type, read) : std::vector<PlacedValue>{};
    const auto [mine, theirs] = std::mismatch(held.begin(), held.end(), back.begin(), back.end());
    if (mine == held.end()) {
        return;
    }
    std::string what = Where(type, written->GetSetNumber(), mine->position) + ": " + mine->value;
    if (theirs == back.end()) {
        what += " (not read back)";
    } else if (theirs->value == mine->value) {
        what += " (read back as field " + std::to_string(theirs->position) + ")";
    } else {
        what += " (read back as " + theirs->value + ")";
    }
    refused.push_back(std::move(what));
}

void CheckGroups(const TypeView& type, const MtfNode* first, std::string_view text,
                 std::vector<std::string>& refused)
{
    std::vector<const MtfNode*> sets;
    CollectSets(first, sets);
    const bool any = std::any_of(sets.begin(), sets.end(), [&](const MtfNode* set) {
        const Cat::SetDef* def = type.SetOf(set->GetSetNumber());
        return def && GroupsSideBySide(*def);
    });
    if (!any) {
        return;
    }
    ParseOptions options;
    options.correctDescriptors = true; // as a reopen reads the text in the end
    ParseOutput parsed;
    try {
        parsed = ParseText(type, text, options);
    } catch (const Exception&) {
        return; // no message to read: the text holds no set these checks look at
    }
    std::vector<const MtfNode*> readSets;
    CollectSets(parsed.tree.get(), readSets);
    // The sets of one number are matched in their order.
    std::map<int, std::vector<const MtfNode*>> readByNumber;
    for (const MtfNode* set : readSets) {
        readByNumber[set->GetSetNumber()].push_back(set);
    }
    std::map<int, std::size_t> seen;
    for (const MtfNode* set : sets) {
        const int number = set->GetSetNumber();
        const std::size_t occurrence = seen[number]++;
        const Cat::SetDef* def = type.SetOf(number);
        if (!def || !GroupsSideBySide(*def)) {
            continue;
        }
        const std::vector<const MtfNode*>& read = readByNumber[number];
        CompareSet(type, set, occurrence < read.size() ? read[occurrence] : nullptr, refused);
    }
}

} // namespace

void CheckTextReadsBack(const TypeView& type, const MtfNode* first, std::string_view text,
                        std::vector<std::string>& refused)
{
    CheckComposites(type, first, refused);
    CheckAlternatives(type, first, refused);
    if (first && (first->GetType() == kMtfSet || first->GetType() == kMtfSegment)) {
        CheckGroups(type, first, text, refused);
    }
}

} // namespace Forms::Engine
