// Placing the field texts of a set on its parts (SetDef::parts: single positions and repeatable
// field groups), and finding the part of a position or of a field node. The parser places texts
// with it; formatter, validator and binary codec walk the same parts, so all agree on where a
// group begins and ends.
//
// Placing: a single position takes one text. A group takes occurrences while more texts are left
// than the single positions after it need, so the fields after a group are read from the end (the
// formatter writes them in full, "-" where empty). Where another group follows, a new occurrence is
// not begun at a text that the next part's first field accepts and this group's first field does
// not. A group's maximum number of occurrences does not end it (reading on would misplace the
// fields after it); validation reports the surplus occurrences.
#pragma once

#include "base/mtf/MtfNode.h"
#include "formsengine/catalogue/Model.h"
#include "formsengine/core/TypeView.h"

#include <functional>
#include <string>

namespace Forms::Engine {

// Index of the part of def holding a position, -1 when none.
int PartOf(const Cat::SetDef& def, int position);

// Index of the part a child node of a set stands for (a field by its entry, a group by its first
// member's entry), -1 when none.
int PartOfChild(const Cat::SetDef& def, const MtfNode* child);

// Why child, a field or a field group, cannot stand where it stands among the children of
// container (a set, or a field group in one) as the text form writes them (by their positions, a
// group's fields in its occurrence) and the reader places them: a node of another set or of no
// entry of it, a field of a group outside an occurrence of it, a group entry that begins no group,
// a position given twice or out of order beside the siblings around it. "" when it can stand there
// (and for a container of another kind, or a set the type does not define).
std::string PlaceFault(const TypeView& type, const MtfNode* container, const MtfNode* child);

// Place of one field text: its position, part and occurrence within a group part. part is -1 for
// a text beyond the set's last place.
struct FieldPlace
{
    int position = 0;
    int part = -1;
    int occurrence = 0;

    bool operator<(const FieldPlace& o) const
    {
        if (part != o.part) {
            return part < o.part;
        }
        return occurrence != o.occurrence ? occurrence < o.occurrence : position < o.position;
    }
};

// Places the texts of one set in order. accepts(position, value) tells whether the first field
// entry at a position takes a value.
class FieldPlacer
{
public:
    using Accepts = std::function<bool(int position, const std::string& value)>;

    FieldPlacer(const Cat::SetDef& def, std::size_t count, Accepts accepts);

    // The place the next text (value) would take.
    FieldPlace Peek(const std::string& value);
    // Moves the next place to a position a field descriptor names: forward within a group, else to
    // the position's part (which may be a place already taken).
    void JumpTo(int position);
    // Takes the next place (after Peek).
    FieldPlace Take();

private:
    FieldPlace Current() const;
    int SinglesAfter(std::size_t part) const;
    bool LeaveGroup(const std::string& value) const;

    const Cat::SetDef& def_;
    std::size_t count_;
    Accepts accepts_;
    std::size_t placed_ = 0;
    std::size_t part_ = 0;
    int occurrence_ = 0;
    int offset_ = 0;
};

} // namespace Forms::Engine
