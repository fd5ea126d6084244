// Placing field texts on the parts of a set.
#include "formsengine/core/SetLayout.h"

namespace Forms::Engine {

int PartOf(const Cat::SetDef& def, int position)
{
    // First part whose Holds accepts the position; an earlier part wins over a later one.
    for (std::size_t i = 0; i < def.parts.size(); ++i) {
        if (def.parts[i].Holds(position)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int PartOfChild(const Cat::SetDef& def, const MtfNode* child)
{
    // Field numbers are 1-based indices into def.fields. A number outside the list gives -1, as
    // for a position no part holds.
    int entry = child->GetFieldNumber();
    if (entry < 1 || entry > static_cast<int>(def.fields.size())) {
        return -1;
    }
    return PartOf(def, def.fields[static_cast<std::size_t>(entry - 1)].position);
}

namespace {

std::string FieldName(const Cat::SetDef& def, const MtfNode* node)
{
    // Callers pass only nodes whose field number lies within def.fields; there is no check here.
    const Cat::FieldEntry& entry = def.fields[static_cast<std::size_t>(node->GetFieldNumber() - 1)];
    return def.key + " field " + std::to_string(entry.position);
}

int PositionOfChild(const Cat::SetDef& def, const MtfNode* child)
{
    // 0 marks a field number outside the list; Order takes it as nothing to compare.
    const int number = child->GetFieldNumber();
    return number >= 1 && number <= static_cast<int>(def.fields.size())
               ? def.fields[static_cast<std::size_t>(number - 1)].position
               : 0;
}

// Whether a stands rightly before b among the children of a set (by their parts: only occurrences
// of one group share a part) or of a field group (by their positions); "" when it does, else what
// is wrong with `named`, the one of the two the caller asks about.
std::string Order(const Cat::SetDef& def, bool inGroup, const MtfNode* a, const MtfNode* b,
                  const MtfNode* named)
{
    // Inside a group, siblings compare by position; inside a set, they compare by part index. All
    // occurrences of one group share a part, so two group nodes with equal keys are in order.
    const int ka = inGroup ? PositionOfChild(def, a) : PartOfChild(def, a);
    const int kb = inGroup ? PositionOfChild(def, b) : PartOfChild(def, b);
    const bool occurrences = a->GetType() == kMtfFieldGroup && b->GetType() == kMtfFieldGroup;
    // The invalid key is 0 for positions and -1 for part indices.
    if (a->GetSetNumber() != b->GetSetNumber() || (inGroup ? ka <= 0 || kb <= 0 : ka < 0 || kb < 0)) {
        return {}; // a sibling of another set or of no entry: nothing to compare with
    }
    if (ka < kb || (ka == kb && occurrences)) {
        return {};
    }
    // Equal keys on non-occurrence nodes mean one single part, or one position of a group
    // occurrence, filled twice. Example: two fields of part 2 side by side.
    if (ka == kb) {
        return FieldName(def, named) + " is given twice";
    }
    // The message names the other sibling by its position, whichever of the two was asked about.
    const MtfNode* other = named == a ? b : a;
    return FieldName(def, named) + (named == a ? " stands before " : " stands after ") + "field " +
           std::to_string(PositionOfChild(def, other));
}

} // namespace

std::string PlaceFault(const TypeView& type, const MtfNode* container, const MtfNode* child)
{
    const bool inGroup = container->GetType() == kMtfFieldGroup;
    if (!inGroup && container->GetType() != kMtfSet) {
        return {};
    }
    const Cat::SetDef* def = type.SetOf(container->GetSetNumber());
    if (!def) {
        return {};
    }
    // A child of another set is named by its key, or by its number when the type has no key for
    // it.
    if (child->GetSetNumber() != container->GetSetNumber()) {
        const std::string key = type.KeyOf(child->GetSetNumber());
        return "a node of " + (key.empty() ? "set " + std::to_string(child->GetSetNumber()) : key) +
               " cannot stand in " + def->key;
    }
    const int number = child->GetFieldNumber();
    if (number < 1 || number > static_cast<int>(def->fields.size())) {
        return def->key + " has no field entry " + std::to_string(number);
    }
    const int part = PartOfChild(*def, child);
    // A group node must begin a group part and cannot stand inside another group. A plain field
    // must not belong to a group part at set level, and inside a group it must share the group's
    // part.
    const bool groupPart = part >= 0 && def->parts[static_cast<std::size_t>(part)].group != 0;
    if (child->GetType() == kMtfFieldGroup && (inGroup || !groupPart)) {
        return FieldName(*def, child) + " begins no field group" + (inGroup ? " inside this one" : "");
    }
    if (child->GetType() != kMtfFieldGroup) {
        if (!inGroup && groupPart) {
            return FieldName(*def, child) + " stands in a field group";
        }
        if (inGroup && part != PartOfChild(*def, container)) {
            return FieldName(*def, child) + " is no field of this field group";
        }
    }
    const MtfNode* previous = nullptr;
    // Only the immediate neighbours are compared, so a node out of order far away is reported when
    // its own neighbour is checked. The previous sibling is found by walking from the first child.
    for (const MtfNode* c = container->GetFirstChild(); c && c != child; c = c->next) {
        previous = c;
    }
    // The fault against the previous sibling is reported before any fault against the next one.
    std::string fault = previous ? Order(*def, inGroup, previous, child, child) : std::string();
    if (fault.empty() && child->next) {
        fault = Order(*def, inGroup, child, child->next, child);
    }
    return fault;
}

// count is the number of texts the set has in all; LeaveGroup uses it to keep enough texts for the
// single parts after a group.
FieldPlacer::FieldPlacer(const Cat::SetDef& def, std::size_t count, Accepts accepts)
    : def_(def), count_(count), accepts_(std::move(accepts))
{
}

// Number of non-group parts after the given part; each needs one text.
int FieldPlacer::SinglesAfter(std::size_t part) const
{
    int n = 0;
    for (std::size_t i = part + 1; i < def_.parts.size(); ++i) {
        n += def_.parts[i].group ? 0 : 1;
    }
    return n;
}

bool FieldPlacer::LeaveGroup(const std::string& value) const
{
    const Cat::LayoutPart& p = def_.parts[part_];
    // Leave once the remaining texts only cover the singles after this group. Example: 6 texts, 3
    // placed, 3 single parts later: 3 <= 3, so leave.
    std::size_t left = count_ - placed_;
    if (left <= static_cast<std::size_t>(SinglesAfter(part_))) {
        return true;
    }
    // Part-way through an occurrence (offset not 0), the group is never left on the value.
    if (offset_ != 0) {
        return false;
    }
    // Another group further on: the value decides where this one ends.
    bool groupLater = false;
    for (std::size_t i = part_ + 1; i < def_.parts.size(); ++i) {
        groupLater = groupLater || def_.parts[i].group != 0;
    }
    if (!groupLater) {
        return false;
    }
    // parts[part_ + 1] exists here because groupLater found some part past part_.
    const Cat::LayoutPart& next = def_.parts[part_ + 1];
    return accepts_(next.firstPosition, value) && !accepts_(p.firstPosition, value);
}

FieldPlace FieldPlacer::Peek(const std::string& value)
{
    // Despite its name, Peek moves state: it can step past several groups in a row, and each step
    // starts the next part at occurrence 0, offset 0. Take then places at the same spot.
    while (part_ < def_.parts.size() && def_.parts[part_].group && LeaveGroup(value)) {
        ++part_;
        occurrence_ = 0;
        offset_ = 0;
    }
    return Current();
}

FieldPlace FieldPlacer::Current() const
{
    // Past the last part, the default place comes back with part -1 and position 0.
    if (part_ >= def_.parts.size()) {
        return {};
    }
    const Cat::LayoutPart& p = def_.parts[part_];
    return {p.firstPosition + offset_, static_cast<int>(part_), occurrence_};
}

void FieldPlacer::JumpTo(int position)
{
    int target = PartOf(def_, position);
    // A position no part holds leaves the placer as it was.
    if (target < 0) {
        return;
    }
    const Cat::LayoutPart& p = def_.parts[static_cast<std::size_t>(target)];
    int offset = position - p.firstPosition;
    if (static_cast<std::size_t>(target) == part_ && p.group) {
        // Going back within the same group begins a new occurrence. Example: group at positions
        // 4..6, at offset 2, jump to 4: offset 0 < 2, so the occurrence goes up by one. Going
        // forward stays in the same occurrence.
        if (offset < offset_) {
            ++occurrence_;
        }
    } else {
        part_ = static_cast<std::size_t>(target);
        occurrence_ = 0;
    }
    offset_ = offset;
}

FieldPlace FieldPlacer::Take()
{
    // placed_ counts every text, including those beyond the last part, so LeaveGroup's count of
    // what is left stays right.
    FieldPlace place = Current();
    ++placed_;
    if (place.part < 0) {
        return place;
    }
    const Cat::LayoutPart& p = def_.parts[part_];
    if (!p.group) {
        ++part_;
        return place;
    }
    // Wrapping at the group's size starts the next occurrence. Example: size 3, offsets 0, 1, 2,
    // then back to 0 with occurrence + 1.
    if (++offset_ == p.Size()) {
        offset_ = 0;
        ++occurrence_;
    }
    return place;
}

} // namespace Forms::Engine
