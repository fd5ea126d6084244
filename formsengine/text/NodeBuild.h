// Building blocks of parse trees: linking children and making the node of one field entry
// (plain, free text, or composite: one text in MTF, expanded into sub-fields in VMF).
#pragma once

#include "base/mtf/MtfNode.h"
#include "formsengine/core/TypeView.h"

#include <string>

namespace Forms::Engine {

// Appends child to the end of parent's child list.
void LinkChild(MtfNode* parent, MtfNode* child);

MtfNode* MakeFieldNode(const TypeView& type, int setNumber, int entryNumber, const Cat::FieldEntry& entry,
                       const std::string& text);

// Text of a field node: own text, or the joined sub-field texts of an expanded composite.
std::string FieldText(const MtfNode* node);

} // namespace Forms::Engine
