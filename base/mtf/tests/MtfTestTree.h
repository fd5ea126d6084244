// Small helpers for building parse trees in tests.
#pragma once

#include "base/mtf/MtfNode.h"

namespace Forms::Engine::Testing {

// Appends child to parent's child list.
inline MtfNode* Append(MtfNode* parent, MtfNode* child)
{
    child->parent = parent;
    MtfNode** slot = &parent->firstChild;
    while (*slot)
        slot = &(*slot)->next;
    *slot = child;
    return child;
}

inline MtfNode* AppendField(MtfNode* parent, int type, int field, int component, const char* text)
{
    MtfNode* node = Append(parent, MtfNode::Create(type, 0, field, component));
    node->SetText(text);
    return node;
}

} // namespace Forms::Engine::Testing
