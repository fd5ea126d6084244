// Appending, removing and replacing nodes in sibling lists.
#include "proxy/definition/MsgDefHelper.h"

namespace TealProxy {

using namespace Forms::Engine;

// Appends node as the last child of parent by walking the parent's sibling chain to its end;
// node's own next link is cleared first, so any siblings it still pointed at are cut off from it,
// and false comes back only for a null argument.
bool MsgDefHelper::AppendChildNode(MtfNode* parent, MtfNode* node)
{
    if (!parent || !node) {
        return false;
    }
    node->parent = parent;
    node->next = nullptr;
    MtfNode* last = parent->GetFirstChild();
    // An empty child list takes the node directly as the parent's first child.
    if (!last) {
        parent->firstChild = node;
        return true;
    }
    while (last->next) {
        last = last->next;
    }
    last->next = node;
    return true;
}

namespace {

// Unlinks old from the list starting at first and puts replacement (may be null) in its place.
bool Relink(MtfNode* first, MtfNode* old, MtfNode* replacement)
{
    // The replacement takes over old's successor and parent before any pointer to old is moved, so
    // the list is never broken between the two steps.
    MtfNode* after = old->next;
    if (replacement) {
        replacement->next = after;
        replacement->parent = old->parent;
    }
    MtfNode* taking = replacement ? replacement : after;
    // When old heads its parent's child list, the parent's first-child pointer moves to the
    // replacement or, with none, to old's successor; when old is first but has no parent, no
    // pointer here is changed and the caller's own pointer to first still names old.
    if (old == first || (old->parent && old->parent->GetFirstChild() == old)) {
        if (old->parent && old->parent->GetFirstChild() == old) {
            old->parent->firstChild = taking;
        }
    } else {
        MtfNode* previous = first;
        // Otherwise the predecessor is searched from first; false comes back when old is not
        // reachable from first, and old stays linked as it was.
        while (previous && previous->next != old) {
            previous = previous->next;
        }
        if (!previous) {
            return false;
        }
        previous->next = taking;
    }
    // Clearing old's next link detaches it, so deleting or reusing old does not reach its former
    // siblings.
    old->next = nullptr;
    return true;
}

} // namespace

bool MsgDefHelper::RemoveNode(MtfNode* firstSibling, MtfNode* node, bool free)
{
    // The node is unlinked before it is freed, and only after a successful unlink, so a node not
    // found in the list is never deleted.
    if (!firstSibling || !node || !Relink(firstSibling, node, nullptr)) {
        return false;
    }
    if (free) {
        MtfNode::DeleteMtfNode(node);
    }
    return true;
}

bool MsgDefHelper::ReplaceNode(MtfNode* firstSibling, MtfNode* oldNode, MtfNode* newNode, bool free)
{
    if (!firstSibling || !oldNode || !newNode || !Relink(firstSibling, oldNode, newNode)) {
        return false;
    }
    if (free) {
        MtfNode::DeleteMtfNode(oldNode);
    }
    return true;
}

bool MsgDefHelper::IsChildOf(const MtfNode* parent, const MtfNode* node)
{
    if (!parent || !node) {
        return false;
    }
    // Only direct children are checked, not deeper descendants.
    for (const MtfNode* c = parent->GetFirstChild(); c; c = c->next) {
        if (c == node) {
            return true;
        }
    }
    return false;
}

} // namespace TealProxy
