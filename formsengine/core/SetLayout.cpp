// Placing field texts on the parts of a set.
#include "formsengine/core/SetLayout.h"

namespace Forms::Engine {

int PartOf(const Cat::SetDef& def, int position)
{
    for (std::size_t i = 0; i < def.parts.size(); ++i) {
        if (def.parts[i].Holds(position)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int PartOfChild(const Cat::SetDef& def, const MtfNode* child)
{
    int entry = child->GetFieldNumber();
    if (entry < 1 || entry > static_cast<int>(def.fields.size())) {
        return -1;
    }
    return PartOf(def, def.fields[static_cast<std::size_t>(entry - 1)].position);
}

FieldPlacer::FieldPlacer(const Cat::SetDef& def, std::size_t count, Accepts accepts)
    : def_(def), count_(count), accepts_(std::move(accepts))
{
}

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
    std::size_t left = count_ - placed_;
    if (left <= static_cast<std::size_t>(SinglesAfter(part_))) {
        return true;
    }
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
    const Cat::LayoutPart& next = def_.parts[part_ + 1];
    return accepts_(next.firstPosition, value) && !accepts_(p.firstPosition, value);
}

FieldPlace FieldPlacer::Peek(const std::string& value)
{
    while (part_ < def_.parts.size() && def_.parts[part_].group && LeaveGroup(value)) {
        ++part_;
        occurrence_ = 0;
        offset_ = 0;
    }
    return Current();
}

FieldPlace FieldPlacer::Current() const
{
    if (part_ >= def_.parts.size()) {
        return {};
    }
    const Cat::LayoutPart& p = def_.parts[part_];
    return {p.firstPosition + offset_, static_cast<int>(part_), occurrence_};
}

void FieldPlacer::JumpTo(int position)
{
    int target = PartOf(def_, position);
    if (target < 0) {
        return;
    }
    const Cat::LayoutPart& p = def_.parts[static_cast<std::size_t>(target)];
    int offset = position - p.firstPosition;
    if (static_cast<std::size_t>(target) == part_ && p.group) {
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
    if (++offset_ == p.Size()) {
        offset_ = 0;
        ++occurrence_;
    }
    return place;
}

} // namespace Forms::Engine
