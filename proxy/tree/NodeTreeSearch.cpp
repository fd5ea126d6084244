// Pattern search over field values, bounded by the matcher's complexity limit.
#include "proxy/tree/NodeTreeSearch.h"

#include <utility>

namespace TealProxy {

using Forms::Engine::kMtfComposite;
using Forms::Engine::MtfNodeIterator;
using Forms::Engine::MtfTree;
using Forms::Engine::NodeIdText;

NodeTreeSearch::NodeTreeSearch(const SearchPattern& pattern, std::string scopeId)
    : pattern_(pattern), scopeId_(std::move(scopeId))
{
}

bool NodeTreeSearch::Test(MtfNode* node)
{
    // The walk starts at node and takes in its following siblings. VisitField sets matched_ on a
    // hit, and nothing resets it, so once this returns true every later call on the same object
    // does too.
    MtfTree tree(node);
    VisitMessage(tree);
    return matched_;
}

bool NodeTreeSearch::InScope(const MtfNode* node) const
{
    // An empty scope id puts every set and segment in scope.
    if (scopeId_.empty()) {
        return true;
    }
    // Climbs from the node itself up through every ancestor, so a node is in scope when it or any
    // node above it has the scope id.
    for (const MtfNode* n = node; n; n = n->parent) {
        if (NodeIdText(n) == scopeId_) {
            return true;
        }
    }
    return false;
}

bool NodeTreeSearch::Search(const char* text) const
{
    // A null text is searched as an empty string.
    return pattern_.Found(text ? text : "");
}

void NodeTreeSearch::VisitField(MtfNode* field)
{
    if (!field) {
        return;
    }
    // For a composite, only its components' texts are tested, and the loop stops at the first that
    // matches.
    if (field->GetType() == kMtfComposite) {
        for (MtfNodeIterator it(field->GetFirstChild()); !it.AtEnd(); it.Next()) {
            if (Search(it->GetText())) {
                matched_ = true;
                return;
            }
        }
        return;
    }
    if (Search(field->GetText())) {
        matched_ = true;
    }
}

void NodeTreeSearch::VisitFieldGroup(MtfNode* group)
{
    MtfVisitor::VisitFieldGroup(group);
}

void NodeTreeSearch::VisitSet(MtfNode* set)
{
    // A set out of scope is not entered, so none of its fields are searched.
    if (InScope(set)) {
        MtfVisitor::VisitSet(set);
    }
}

void NodeTreeSearch::VisitSegment(MtfNode* segment)
{
    if (InScope(segment)) {
        MtfVisitor::VisitSegment(segment);
    }
}

} // namespace TealProxy
