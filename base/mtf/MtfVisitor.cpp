// Default walks of the parse-tree visitor: one level down, each child dispatched by its type.
#include "base/mtf/MtfVisitor.h"

namespace Forms::Engine {

// The walk starts at the visitor's VisitMessage, so an override there controls the whole walk.
int MtfTree::Accept(MtfVisitor& visitor)
{
    return visitor.VisitMessage(*this);
}

// Only sub-field children are recursed into. Every loop in these walks re-reads walkDone_ before
// each child, so setting it stops all enclosing levels as well.
void MtfVisitor::VisitField(MtfNode* field)
{
    if (!field) {
        return;
    }
    for (MtfNodeIterator it(field->GetFirstChild()); !it.AtEnd() && !walkDone_; it.Next()) {
        if (it->GetType() == kMtfSubfield) {
            VisitField(it.Current());
        }
    }
}

// Each field kind is handed to VisitField; any other child is skipped.
void MtfVisitor::VisitFieldGroup(MtfNode* group)
{
    if (!group) {
        return;
    }
    for (MtfNodeIterator it(group->GetFirstChild()); !it.AtEnd() && !walkDone_; it.Next()) {
        switch (it->GetType()) {
        case kMtfComposite:
        case kMtfField:
        case kMtfPlainField:
        case kMtfSubfield:
            VisitField(it.Current());
            break;
        default:
            break;
        }
    }
}

// Nested sets recurse. A sub-field placed directly under a set is skipped, because its type is not
// among the cases.
void MtfVisitor::VisitSet(MtfNode* set)
{
    if (!set) {
        return;
    }
    for (MtfNodeIterator it(set->GetFirstChild()); !it.AtEnd() && !walkDone_; it.Next()) {
        switch (it->GetType()) {
        case kMtfSet:
            VisitSet(it.Current());
            break;
        case kMtfFieldGroup:
            VisitFieldGroup(it.Current());
            break;
        case kMtfComposite:
        case kMtfField:
        case kMtfPlainField:
            VisitField(it.Current());
            break;
        default:
            break;
        }
    }
}

void MtfVisitor::VisitSegment(MtfNode* segment)
{
    if (!segment) {
        return;
    }
    for (MtfNodeIterator it(segment->GetFirstChild()); !it.AtEnd() && !walkDone_; it.Next()) {
        if (it->GetType() == kMtfSegment) {
            VisitSegment(it.Current());
        } else if (it->GetType() == kMtfSet) {
            VisitSet(it.Current());
        }
    }
}

// The walk covers the top-level sibling list from the first node. Nothing here clears walkDone_,
// so a visitor reused after an early stop visits no node, and 1 is returned even then.
int MtfVisitor::VisitMessage(MtfTree& tree)
{
    MtfNode* first = tree.GetFirstNode();
    if (!first) {
        return 0;
    }
    for (MtfNodeIterator it(first); !it.AtEnd() && !walkDone_; it.Next()) {
        if (it->GetType() == kMtfSegment) {
            VisitSegment(it.Current());
        } else if (it->GetType() == kMtfSet) {
            VisitSet(it.Current());
        }
    }
    return 1;
}

} // namespace Forms::Engine
