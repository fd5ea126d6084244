/*
 * Edits and walks trees of MtfNode linked through parent, next and firstChild pointers. The insert
 * functions rewire those pointers in place and set the new node's parent, while the walks only
 * read them. ComputeSetNumber and FindNodeForError pass one counter by reference through nested
 * lists, so sets keep their numbering across segment boundaries and a caller can resume counting
 * where an earlier list stopped.
 */
#include "proxy/definition/NodeLinking.h"

#include "proxy/definition/ErrorNodeIndex.h"

#include <vector>

namespace TealProxy {

using namespace Forms::Engine;

namespace {

bool IsSetOrSegment(const MtfNode* n)
{
    int t = n->GetType();
    return t == kMtfSet || t == kMtfSegment;
}

// Appends matches to out. A matching node is not searched further, but a non-matching set or
// segment is searched through its children. Example: for set number 5 and a top list [set 5,
// segment 3 {set 5, set 5}], out gets the top set 5 and only the first inner set 5.
void Collect(MtfNode* list, int setNumber, bool topLevel, std::vector<MtfNode*>& out)
{
    for (MtfNode* n = list; n; n = n->next) {
        if (!IsSetOrSegment(n)) {
            continue;
        }
        if (n->GetSetNumber() == setNumber) {
            out.push_back(n);
            if (!topLevel) {
                return;
            }
        } else {
            Collect(n->GetFirstChild(), setNumber, false, out);
        }
    }
}

} // namespace

bool InsertSiblingNode(MtfNode* firstSibling, MtfNode* node, int place)
{
    if (!firstSibling || !node) {
        return false;
    }
    node->parent = firstSibling->parent;
    // Without a parent, nothing but the returned link makes node the head, so the caller must take
    // node as the new first sibling.
    if (place <= 0) {
        node->next = firstSibling;
        if (firstSibling->parent) {
            firstSibling->parent->firstChild = node;
        }
        return true;
    }
    MtfNode* after = firstSibling;
    // Walks to the place-th sibling, stopping at the last one: place 2 links after the second
    // sibling, and place 9 on a three-node list links after the third.
    for (int i = 1; i < place && after->next; ++i) {
        after = after->next;
    }
    node->next = after->next;
    after->next = node;
    return true;
}

bool InsertChildNode(MtfNode* parent, MtfNode* node, int place)
{
    if (!parent || !node) {
        return false;
    }
    node->parent = parent;
    if (MtfNode* first = parent->GetFirstChild()) {
        return InsertSiblingNode(first, node, place);
    }
    node->next = nullptr;
    parent->firstChild = node;
    return true;
}

bool InsertNodeAfter(MtfNode* existing, MtfNode* node)
{
    if (!existing || !node) {
        return false;
    }
    node->parent = existing->parent;
    node->next = existing->next;
    existing->next = node;
    return true;
}

bool ContainsDefinitionId(const MtfNode* first, int setNumber)
{
    for (const MtfNode* n = first; n; n = n->next) {
        if (n->GetSetNumber() == setNumber) {
            return true;
        }
        // Only segments are searched below; the children of a set are not visited, unlike in
        // Collect.
        if (n->GetType() == kMtfSegment && ContainsDefinitionId(n->GetFirstChild(), setNumber)) {
            return true;
        }
    }
    return false;
}

MtfNode* CollectNodesWithDefinitionId(MtfNode* first, int setNumber, int index)
{
    std::vector<MtfNode*> found;
    Collect(first, setNumber, true, found);
    long count = static_cast<long>(found.size());
    // Negative indices count from the end: with 3 matches, -1 gives 2 (the last one), and -4 gives
    // -1 and so null.
    long at = index < 0 ? count + index : index;
    return at >= 0 && at < count ? found[static_cast<std::size_t>(at)] : nullptr;
}

MtfNode* NextFieldNode(const MtfNode* field)
{
    if (!field) {
        return nullptr;
    }
    MtfNode* n = field->next;
    // Only one level is climbed, from the last member of a group to the node after that group.
    if (!n && field->parent && field->parent->GetType() == kMtfFieldGroup) {
        n = field->parent->next;
    }
    // Step into groups; an empty group is passed over.
    while (n && n->GetType() == kMtfFieldGroup) {
        if (MtfNode* member = n->GetFirstChild()) {
            return member;
        }
        n = n->next;
    }
    return n;
}

MtfNode* NextNodeDepthFirst(const MtfNode* node)
{
    if (!node) {
        return nullptr;
    }
    if (MtfNode* child = node->GetFirstChild()) {
        return child;
    }
    for (const MtfNode* n = node; n; n = n->parent) {
        if (n->next) {
            return n->next;
        }
    }
    return nullptr;
}

bool ComputeSetNumber(const MtfNode* first, const MtfNode* target, int& segmentNumber, int& counter)
{
    // a holds the result for a set target. It stays at the entry counter, unless that is nonzero,
    // in which case it becomes the ordinal of the first set in this list. Example: for [set,
    // segment {set, set}] with the last set as target and counter 0, the outer set makes counter
    // 1, the inner call starts with a = 1, the first inner set makes a and counter 2, and the
    // target makes counter 3 and segmentNumber 2.
    int a = counter;
    bool firstSet = true;
    for (const MtfNode* n = first; n; n = n->next) {
        if (n->GetType() == kMtfSet) {
            ++counter;
            if (a != 0 && firstSet) {
                a = counter;
                firstSet = false;
            }
        }
        if (n == target) {
            if (n->GetType() == kMtfSegment) {
                a = counter + 1;
                counter = 0;
            }
            segmentNumber = a;
            return true;
        }
        // A failed search through a segment leaves its sets counted, so later sets go on numbering
        // after them.
        if (n->GetType() == kMtfSegment &&
            ComputeSetNumber(n->GetFirstChild(), target, segmentNumber, counter)) {
            return true;
        }
    }
    return false;
}

MtfNode* FindNodeForError(MtfNode* first, int segmentNumber, int setNumber, const MtfNode* nodeRef,
                          int& counter)
{
    const ErrorNodeIndex::Hit hit = ErrorNodeIndex(first, counter).Locate(segmentNumber, setNumber, nodeRef);
    counter = hit.counted;
    return hit.node;
}

} // namespace TealProxy
