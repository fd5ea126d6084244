// Path search over the parse tree by element ids.
#include "proxy/tree/ParseTreeSearch.h"

namespace TealProxy {

using Forms::Engine::kMtfComposite;
using Forms::Engine::MtfNodeIterator;
using Forms::Engine::MtfTree;
using Forms::Engine::NodeIdText;

bool ParseTreeSearch::Find(MtfNode* firstNode, const JsonUtil::Value& path, TreeSearchOper* callback)
{
    MtfTree tree(firstNode);
    return Find(tree, path, callback);
}

bool ParseTreeSearch::Find(MtfTree& tree, const JsonUtil::Value& path, TreeSearchOper* callback)
{
    // All walk state is reset here, so one object can serve repeated searches.
    parent_ = nullptr;
    previous_ = nullptr;
    walkDone_ = false;
    path_.clear();
    // Each element of an array, or each value of an object, becomes one path element through
    // AsString. Any other JSON kind leaves the path empty.
    if (path.is_array() || path.is_object()) {
        for (const auto& element : path) {
            path_.push_back(JsonUtil::AsString(element));
        }
    }
    callback_ = callback;
    // With an empty path there is nothing to match, so it counts as found with no node.
    if (path_.empty()) {
        if (callback_) {
            callback_->Match(nullptr, nullptr, nullptr);
        }
        return true;
    }
    // position_ indexes the path element that nodes at the current depth are compared with.
    position_ = 0;
    VisitMessage(tree);
    return walkDone_;
}

ParseTreeSearch::Step ParseTreeSearch::MatchStep(MtfNode* node)
{
    // For example, with path ["A","B"]: a segment with id "A" moves position_ to 1 and becomes
    // parent_. A set below it with id "B" then makes position_ 2, which equals the size, so
    // Match(A, previous sibling, B) is called.
    if (NodeIdText(node) != path_[position_]) {
        return Step::NoMatch;
    }
    ++position_;
    if (position_ == path_.size()) {
        walkDone_ = true;
        if (callback_) {
            callback_->Match(parent_, previous_, node);
        }
        return Step::Last;
    }
    // The first child below the matched node has no previous sibling.
    parent_ = node;
    previous_ = nullptr;
    return Step::Descend;
}

template <typename Walk>
void ParseTreeSearch::Descend(MtfNode* node, Walk walk)
{
    MtfNode* savedParent = parent_;
    walk();
    // The subtree did not finish the path. Siblings of the node are compared with the same element
    // again, and the node becomes their previous sibling.
    if (!walkDone_) {
        // Later siblings are compared with this level's element again.
        --position_;
        parent_ = savedParent;
        previous_ = node;
    }
}

void ParseTreeSearch::VisitField(MtfNode* field)
{
    if (walkDone_ || !field) {
        return;
    }
    const Step step = MatchStep(field);
    // A node that does not match is never entered, but it becomes the previous sibling for the
    // next node at its level.
    if (step == Step::NoMatch) {
        previous_ = field;
        return;
    }
    // MatchStep has already reported this node, and walkDone_ now makes every later visit return
    // at once.
    if (step == Step::Last) {
        return;
    }
    Descend(field, [&] {
        // Only composite fields have sub-fields to search. The loop ends as soon as one of them
        // completes the path.
        if (field->GetType() == kMtfComposite) {
            for (MtfNodeIterator it(field->GetFirstChild()); !it.AtEnd() && !walkDone_; it.Next()) {
                VisitField(it.Current());
            }
        }
    });
}

void ParseTreeSearch::VisitFieldGroup(MtfNode* group)
{
    if (walkDone_ || !group) {
        return;
    }
    const Step step = MatchStep(group);
    if (step == Step::NoMatch) {
        previous_ = group;
        return;
    }
    if (step == Step::Last) {
        return;
    }
    // Like a field, a matched group descends into its fields, with the step back done by Descend.
    Descend(group, [&] { MtfVisitor::VisitFieldGroup(group); });
}

void ParseTreeSearch::VisitSet(MtfNode* set)
{
    if (walkDone_ || !set) {
        return;
    }
    const Step step = MatchStep(set);
    if (step == Step::NoMatch) {
        previous_ = set;
        return;
    }
    if (step == Step::Last) {
        return;
    }
    // A matched set descends into its field groups and fields.
    Descend(set, [&] { MtfVisitor::VisitSet(set); });
}

void ParseTreeSearch::VisitSegment(MtfNode* segment)
{
    if (walkDone_ || !segment) {
        return;
    }
    const Step step = MatchStep(segment);
    if (step == Step::NoMatch) {
        previous_ = segment;
        return;
    }
    if (step == Step::Last) {
        return;
    }
    // A matched segment descends into its children; a mismatched one is skipped whole.
    Descend(segment, [&] { MtfVisitor::VisitSegment(segment); });
}

} // namespace TealProxy
