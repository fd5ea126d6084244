/*
 * Checks the node-linking helpers on small trees built with Node, With and LinkList. The tests
 * cover inserting siblings and children, removing and replacing nodes, finding nodes by definition
 * id, stepping from node to node, and numbering sets and error positions through segments. Each
 * tree is held by an MtfNodeList, and a node that is never linked is deleted by hand.
 */
#include "proxy/definition/NodeLinking.h"

#include "proxy/definition/MsgDefHelper.h"
#include "tests/support/MtfTreeBuild.h"

#include <gtest/gtest.h>

using namespace Forms::Engine;
using namespace TealProxy;
using TestSupport::LinkList;
using TestSupport::Node;
using TestSupport::With;

TEST(NodeLinking, SiblingInsertionClampsThePlaceAndFixesTheFirstChild)
{
    MtfNodeList set(Node(kMtfSet, 3));
    MtfNode* a = Node(kMtfPlainField, 3, 1);
    MtfNode* b = Node(kMtfPlainField, 3, 2);
    With(set.get(), {a, b});

    // Place 5 lies past the two children, so far is added last, after b.
    MtfNode* far = Node(kMtfPlainField, 3, 5);
    ASSERT_TRUE(InsertSiblingNode(a, far, 5));
    EXPECT_EQ(b->next, far);
    EXPECT_EQ(far->parent, set.get());

    MtfNode* front = Node(kMtfPlainField, 3, 9);
    // Place 0 makes front the first child, so the parent's first-child link has to move to it.
    ASSERT_TRUE(InsertChildNode(set.get(), front, 0));
    EXPECT_EQ(set->GetFirstChild(), front);
    EXPECT_EQ(front->next, a);

    EXPECT_FALSE(InsertSiblingNode(nullptr, front, 0));
    EXPECT_FALSE(InsertNodeAfter(a, nullptr));
}

TEST(NodeLinking, RemovingAndReplacingTheFirstChildMoveTheParentsLink)
{
    MtfNodeList set(Node(kMtfSet, 3));
    MtfNode* a = Node(kMtfPlainField, 3, 1);
    MtfNode* b = Node(kMtfPlainField, 3, 2);
    MtfNode* c = Node(kMtfPlainField, 3, 3);
    With(set.get(), {a, b, c});

    ASSERT_TRUE(MsgDefHelper::RemoveNode(a, a, true));
    EXPECT_EQ(set->GetFirstChild(), b);

    MtfNode* replacement = Node(kMtfPlainField, 3, 7);
    // c is the node replaced: replacement takes its place after b and takes set as its parent.
    ASSERT_TRUE(MsgDefHelper::ReplaceNode(b, c, replacement, true));
    EXPECT_EQ(b->next, replacement);
    EXPECT_EQ(replacement->parent, set.get());
    EXPECT_TRUE(MsgDefHelper::IsChildOf(set.get(), replacement));

    MtfNode* stranger = Node(kMtfPlainField, 3, 8);
    // stranger is not in b's list, so removal fails and stranger stays unlinked.
    EXPECT_FALSE(MsgDefHelper::RemoveNode(b, stranger, false));
    MtfNode::DeleteMtfNode(stranger);
}

TEST(NodeLinking, CollectCountsTopLevelMatchesAndTheFirstOfEachNestedList)
{
    MtfNode* seg = With(Node(kMtfSegment, 7), {Node(kMtfSet, 8), Node(kMtfSet, 9), Node(kMtfSet, 9)});
    // Matches of id 9 are counted in this order: top9 is 0, the first 9 inside seg is 1, and last9
    // is 2. The second 9 inside seg is not counted. Negative places count from the end, so -1 is
    // last9 and -4 lies before the first match.
    MtfNodeList tree(LinkList(nullptr, {Node(kMtfSet, 4), Node(kMtfSet, 9), seg, Node(kMtfSet, 9)}));
    MtfNode* top9 = tree->next;
    MtfNode* last9 = seg->next;
    EXPECT_EQ(CollectNodesWithDefinitionId(tree.get(), 9, 0), top9);
    EXPECT_EQ(CollectNodesWithDefinitionId(tree.get(), 9, 1), seg->GetFirstChild()->next);
    EXPECT_EQ(CollectNodesWithDefinitionId(tree.get(), 9, -1), last9);
    EXPECT_EQ(CollectNodesWithDefinitionId(tree.get(), 9, 3), nullptr);
    EXPECT_EQ(CollectNodesWithDefinitionId(tree.get(), 9, -4), nullptr);
    EXPECT_TRUE(ContainsDefinitionId(tree.get(), 8));
    EXPECT_FALSE(ContainsDefinitionId(tree.get(), 5));
}

TEST(NodeLinking, WalksStepThroughFieldGroupsAndUpTheTree)
{
    MtfNode* b = Node(kMtfPlainField, 3, 2);
    MtfNode* c = Node(kMtfPlainField, 3, 3);
    MtfNode* group = With(Node(kMtfFieldGroup, 3, 2), {b, c});
    MtfNode* a = Node(kMtfPlainField, 3, 1);
    MtfNode* d = Node(kMtfPlainField, 3, 4);
    MtfNodeList tree(LinkList(nullptr, {With(Node(kMtfSet, 3), {a, group, d}), Node(kMtfSet, 4)}));

    // NextFieldNode steps into the field group (a to b to c), leaves it for d, and stops at the
    // end of the set instead of moving on to the next set.
    EXPECT_EQ(NextFieldNode(a), b);
    EXPECT_EQ(NextFieldNode(b), c);
    EXPECT_EQ(NextFieldNode(c), d);
    EXPECT_EQ(NextFieldNode(d), nullptr);
    EXPECT_EQ(NextNodeDepthFirst(tree.get()), a);
    EXPECT_EQ(NextNodeDepthFirst(c), d);
    // From the last field of a set, the depth-first walk climbs back up and continues with the
    // next top-level set.
    EXPECT_EQ(NextNodeDepthFirst(d), tree->next);
    EXPECT_EQ(NextNodeDepthFirst(tree->next), nullptr);
}

TEST(NodeLinking, SetOrdinalsAndErrorPositionsCountThroughSegments)
{
    MtfNode* inner = Node(kMtfSet, 8);
    MtfNode* seg = With(Node(kMtfSegment, 7), {inner, Node(kMtfSet, 9)});
    MtfNodeList tree(LinkList(nullptr, {Node(kMtfSet, 1), Node(kMtfSet, 2), seg, Node(kMtfSet, 12)}));

    int segment = -1;
    int counter = 0;
    // Sets 1 and 2 come first, then inner inside seg is the third, so counter ends at 3.
    ASSERT_TRUE(ComputeSetNumber(tree.get(), inner, segment, counter));
    EXPECT_EQ(counter, 3);
    counter = 0;
    // segment becomes 3, one past the two sets before seg, and counter stays 0.
    ASSERT_TRUE(ComputeSetNumber(tree.get(), seg, segment, counter));
    EXPECT_EQ(segment, 3);
    EXPECT_EQ(counter, 0);
    counter = 0;
    EXPECT_FALSE(ComputeSetNumber(tree.get(), nullptr, segment, counter));

    counter = 0;
    EXPECT_EQ(FindNodeForError(tree.get(), 0, 3, nullptr, counter), inner);
    counter = 0;
    EXPECT_EQ(FindNodeForError(tree.get(), 3, 0, nullptr, counter), seg);
    counter = 0;
    EXPECT_EQ(FindNodeForError(tree.get(), 4, 0, inner, counter), seg); // parent of the 4th set
    counter = 0;
    // The tree has only five sets, so set 9 names no node.
    EXPECT_EQ(FindNodeForError(tree.get(), 0, 9, nullptr, counter), nullptr);
}
