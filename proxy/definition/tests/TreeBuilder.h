// Small hand-built message trees for the definition-view tests.
#pragma once

#include "base/mtf/MtfNode.h"

#include <initializer_list>

namespace DefinitionTest {

using Forms::Engine::MtfNode;

// A detached node; the caller links it (LinkList) or frees it.
inline MtfNode* Node(int type, int setNumber, int fieldNumber = 0, const char* text = nullptr,
                     int component = 0)
{
    MtfNode* n = MtfNode::Create(type, setNumber, fieldNumber, component);
    if (text) {
        n->SetText(text);
    }
    return n;
}

// Links the nodes as one sibling list under parent (may be null) and returns the first.
inline MtfNode* LinkList(MtfNode* parent, std::initializer_list<MtfNode*> nodes)
{
    MtfNode* first = nullptr;
    MtfNode* last = nullptr;
    for (MtfNode* n : nodes) {
        n->parent = parent;
        if (last) {
            last->next = n;
        } else {
            first = n;
        }
        last = n;
    }
    if (parent) {
        parent->firstChild = first;
    }
    return first;
}

inline MtfNode* With(MtfNode* container, std::initializer_list<MtfNode*> children)
{
    LinkList(container, children);
    return container;
}

} // namespace DefinitionTest
