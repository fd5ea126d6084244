// Base class of every walk over a message parse tree: each operation's default visits one level
// down and dispatches every child by its node type; a subclass overrides the levels it needs and
// calls the base operation to continue below a node (not calling it prunes the walk there).
#pragma once

#include "base/mtf/MtfNode.h"

namespace Forms::Engine {

class MtfVisitor;

// A message tree as its first top-level node; owns nothing.
class MtfTree
{
public:
    explicit MtfTree(MtfNode* first = nullptr) : first_(first) {}

    MtfNode* GetFirstNode() const { return first_; }
    // Walks the tree with the visitor (its VisitMessage); 0 for an empty tree, else 1.
    int Accept(MtfVisitor& visitor);

private:
    MtfNode* first_;
};

class MtfVisitor
{
public:
    MtfVisitor() = default;
    MtfVisitor(const MtfVisitor&) = default;
    MtfVisitor& operator=(const MtfVisitor&) = default;
    virtual ~MtfVisitor() = default;

    // Sub-fields (type 8) of a composite field.
    virtual void VisitField(MtfNode* field);
    // Fields of types 5 to 8.
    virtual void VisitFieldGroup(MtfNode* group);
    // Sets, field groups and fields of types 5 to 7.
    virtual void VisitSet(MtfNode* set);
    // Segments and sets.
    virtual void VisitSegment(MtfNode* segment);
    // Top-level segments and sets; 0 for an empty tree, 1 after walking a non-empty one.
    virtual int VisitMessage(MtfTree& tree);

protected:
    // Set by a visitor that has found what it walks for: the default walks then visit no further
    // node, so a search that ends early in a large message does not step through the rest of it.
    bool walkDone_ = false;
};

} // namespace Forms::Engine
