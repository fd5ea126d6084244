// Helpers that build small parse trees for tests.
#pragma once

#include "base/mtf/MtfNode.h"

namespace TealProxy::Testing {

using Forms::Engine::MtfNode;

// Links child as the last child of parent.
inline MtfNode* Append(MtfNode* parent, MtfNode* child)
{
    child->parent = parent;
    MtfNode** slot = &parent->firstChild;
    while (*slot) {
        slot = &(*slot)->next;
    }
    *slot = child;
    return child;
}

inline MtfNode* AppendNode(MtfNode* parent, int type, int setNumber, int field, int component,
                           const char* text = nullptr)
{
    MtfNode* node = Append(parent, MtfNode::Create(type, setNumber, field, component));
    if (text) {
        node->SetText(text);
    }
    return node;
}

// Links node after the last node of the list that starts at first.
inline MtfNode* AppendSibling(MtfNode* first, MtfNode* node)
{
    MtfNode* last = first;
    while (last->next) {
        last = last->next;
    }
    last->next = node;
    node->parent = first->parent;
    return node;
}

} // namespace TealProxy::Testing
