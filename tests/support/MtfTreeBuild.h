// Building small parse trees by hand in tests: nodes made, linked as children or siblings.
// Header only: the test programs that build trees link the parse-tree library themselves.
#pragma once

#include "base/mtf/MtfNode.h"

#include <initializer_list>

namespace TestSupport {

using Forms::Engine::MtfNode;

// A detached node; the caller links it or frees it.
inline MtfNode* Node(int type, int setNumber, int fieldNumber = 0, const char* text = nullptr,
                     int component = 0)
{
    MtfNode* node = MtfNode::Create(type, setNumber, fieldNumber, component);
    if (text) {
        node->SetText(text);
    }
    return node;
}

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

// A new node linked as the last child of parent.
inline MtfNode* AppendNode(MtfNode* parent, int type, int setNumber, int field, int component,
                           const char* text = nullptr)
{
    return Append(parent, Node(type, setNumber, field, text, component));
}

// A new node of set number 0 holding text, linked as the last child of parent.
inline MtfNode* AppendField(MtfNode* parent, int type, int field, int component, const char* text)
{
    return AppendNode(parent, type, 0, field, component, text);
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

// Links the nodes as one sibling list under parent (may be null) and returns the first.
inline MtfNode* LinkList(MtfNode* parent, std::initializer_list<MtfNode*> nodes)
{
    MtfNode* first = nullptr;
    MtfNode* last = nullptr;
    for (MtfNode* node : nodes) {
        node->parent = parent;
        (last ? last->next : first) = node;
        last = node;
    }
    if (parent) {
        parent->firstChild = first;
    }
    return first;
}

// The container with the nodes linked as its children.
inline MtfNode* With(MtfNode* container, std::initializer_list<MtfNode*> children)
{
    LinkList(container, children);
    return container;
}

} // namespace TestSupport
