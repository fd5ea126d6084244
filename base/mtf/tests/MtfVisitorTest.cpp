/*
 * Checks the order in which MtfVisitor's default walk reaches the nodes of a hand-built tree,
 * using a visitor that logs each callback and then hands the node back to the base walk. BuildTree
 * puts a distinct number in every node's field number, so a log entry such as "S:2" names exactly
 * one node. Nodes numbered 90 and above sit where the expected walk never reaches them. The other
 * tests prune the walk at sets and check the result for an empty tree.
 */
#include "base/mtf/MtfVisitor.h"

#include "tests/support/MtfTreeBuild.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace Forms::Engine {
namespace {

using TestSupport::Append;
using TestSupport::AppendField;

// Records every call as "<operation>:<field number>" and continues the default walk.
class RecordingVisitor : public MtfVisitor
{
public:
    std::vector<std::string> calls;
    // When false, VisitSet logs the set but skips the base call, so nothing beneath any set is
    // visited.
    bool descendIntoSets = true;

    void VisitField(MtfNode* node) override
    {
        Record("F", node);
        // Logging before the base call keeps the log in pre-order: a node always comes before its
        // children.
        MtfVisitor::VisitField(node);
    }
    void VisitFieldGroup(MtfNode* node) override
    {
        Record("G", node);
        MtfVisitor::VisitFieldGroup(node);
    }
    void VisitSet(MtfNode* node) override
    {
        Record("S", node);
        if (descendIntoSets) {
            MtfVisitor::VisitSet(node);
        }
    }
    void VisitSegment(MtfNode* node) override
    {
        Record("SEG", node);
        MtfVisitor::VisitSegment(node);
    }
    int VisitMessage(MtfTree& tree) override
    {
        calls.push_back("MSG");
        return MtfVisitor::VisitMessage(tree);
    }

private:
    void Record(const char* what, MtfNode* node)
    {
        // The field number is used only as the node's label in the log.
        calls.push_back(std::string(what) + ":" + std::to_string(node->GetFieldNumber()));
    }
};

// Node numbers are carried in the field number so the calls can be told apart.
MtfNodeList BuildTree()
{
    MtfNode* segment = MtfNode::Create(2, 1, 1, 0);
    MtfNodeList tree(segment);
    MtfNode* set = Append(segment, MtfNode::Create(3, 2, 2, 0));
    AppendField(Append(set, MtfNode::Create(3, 3, 3, 0)), 6, 4, 0, "nested set field");
    MtfNode* group = Append(set, MtfNode::Create(4, 2, 5, 0));
    AppendField(group, 6, 6, 0, "g");
    AppendField(group, 8, 7, 1, "sub in group");
    Append(group, MtfNode::Create(3, 2, 90, 0)); // a set inside a group: skipped
    MtfNode* composite = Append(set, MtfNode::Create(5, 2, 8, 0));
    AppendField(composite, 8, 9, 1, "a");
    AppendField(composite, 6, 91, 0, "not a sub-field: skipped");
    AppendField(set, 7, 10, 0, "plain");
    AppendField(set, 8, 92, 1, "sub-field directly under a set: skipped");
    MtfNode* engineOnly = Append(set, MtfNode::Create(0, 2, 93, 0));
    AppendField(engineOnly, 6, 94, 0, "under a type-0 node: skipped");
    Append(set, MtfNode::Create(2, 2, 95, 0)); // a segment in a set: skipped
    Append(Append(segment, MtfNode::Create(2, 4, 11, 0)), MtfNode::Create(3, 4, 12, 0));
    AppendField(segment, 6, 96, 0, "field in a segment: skipped");

    // Top-level siblings are linked by hand through next; the expected list passes over field 97
    // and still reaches set 13 after it.
    MtfNode* topField = MtfNode::Create(6, 0, 97, 0); // top-level field: skipped
    segment->next = topField;
    topField->next = MtfNode::Create(3, 5, 13, 0);
    return tree;
}

TEST(MtfVisitorTest, DefaultWalkDispatchesChildrenByType)
{
    MtfNodeList tree = BuildTree();
    MtfTree message(tree.get());
    RecordingVisitor visitor;
    // Accept returns 1 for this non-empty tree, while the empty-tree test expects 0.
    EXPECT_EQ(message.Accept(visitor), 1);
    const std::vector<std::string> expected = {"MSG", "SEG:1", "S:2", "S:3",  "F:4",    "G:5",  "F:6",
                                               "F:7", "F:8",   "F:9", "F:10", "SEG:11", "S:12", "S:13"};
    EXPECT_EQ(visitor.calls, expected);
}

TEST(MtfVisitorTest, NotCallingTheBasePrunesTheWalk)
{
    MtfNodeList tree = BuildTree();
    MtfTree message(tree.get());
    RecordingVisitor visitor;
    visitor.descendIntoSets = false;
    EXPECT_EQ(visitor.VisitMessage(message), 1);
    // Sets 2, 12 and 13 are still logged but nothing below them is; segment 11 is reached because
    // it hangs from segment 1, not from a set.
    const std::vector<std::string> expected = {"MSG", "SEG:1", "S:2", "SEG:11", "S:12", "S:13"};
    EXPECT_EQ(visitor.calls, expected);
}

TEST(MtfVisitorTest, EmptyTreeVisitsNothing)
{
    MtfTree empty;
    RecordingVisitor visitor;
    EXPECT_EQ(empty.Accept(visitor), 0);
    EXPECT_EQ(visitor.calls, std::vector<std::string>{"MSG"});

    // A visitor with no overrides must give the same results, 0 for the empty tree and 1 for the
    // built one.
    MtfVisitor plain;
    EXPECT_EQ(plain.VisitMessage(empty), 0);
    MtfNodeList tree = BuildTree();
    MtfTree message(tree.get());
    EXPECT_EQ(plain.VisitMessage(message), 1);
}

} // namespace
} // namespace Forms::Engine
