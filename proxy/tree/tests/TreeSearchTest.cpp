#include "proxy/json/ProxyException.h"
#include "proxy/tree/NodeTreeSearch.h"
#include "proxy/tree/ParseTreeSearch.h"
#include "tests/support/MtfTreeBuild.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace TealProxy {
namespace {

using Forms::Engine::kMtfComposite;
using Forms::Engine::kMtfField;
using Forms::Engine::kMtfFieldGroup;
using Forms::Engine::kMtfSegment;
using Forms::Engine::kMtfSet;
using Forms::Engine::kMtfSubfield;
using Forms::Engine::MtfNodeList;
using Forms::Engine::NodeIdText;
using TestSupport::AppendNode;
using TestSupport::AppendSibling;

// SET a { f1 "X", composite { s1 "AB", s2 "CD" } }, SEG seg { SET b { "ABC" } }, SET c { FGR { "Q" } }
class TreeSearch : public ::testing::Test
{
protected:
    TreeSearch() : tree_(MtfNode::Create(kMtfSet, 1, 0, 0))
    {
        a_ = tree_.get();
        f1_ = AppendNode(a_, kMtfField, 1, 1, 0, "X");
        composite_ = AppendNode(a_, kMtfComposite, 1, 2, 0);
        s1_ = AppendNode(composite_, kMtfSubfield, 1, 2, 1, "AB");
        s2_ = AppendNode(composite_, kMtfSubfield, 1, 2, 2, "CD");
        seg_ = AppendSibling(a_, MtfNode::Create(kMtfSegment, 2, 0, 0));
        b_ = AppendNode(seg_, kMtfSet, 3, 0, 0);
        bField_ = AppendNode(b_, kMtfField, 3, 1, 0, "ABC");
        c_ = AppendSibling(a_, MtfNode::Create(kMtfSet, 4, 0, 0));
        group_ = AppendNode(c_, kMtfFieldGroup, 4, 1, 0);
        groupField_ = AppendNode(group_, kMtfField, 4, 1, 0, "Q");
    }

    static JsonUtil::Value Path(const std::vector<const MtfNode*>& nodes)
    {
        JsonUtil::Value path = JsonUtil::Value::array();
        for (const MtfNode* n : nodes) {
            path.push_back(NodeIdText(n));
        }
        return path;
    }

    MtfNodeList tree_;
    MtfNode* a_;
    MtfNode* f1_;
    MtfNode* composite_;
    MtfNode* s1_;
    MtfNode* s2_;
    MtfNode* seg_;
    MtfNode* b_;
    MtfNode* bField_;
    MtfNode* c_;
    MtfNode* group_;
    MtfNode* groupField_;
};

TEST_F(TreeSearch, PathsReportNodeParentAndPreviousSibling)
{
    struct Case
    {
        const char* name;
        std::vector<const MtfNode*> path;
        MtfNode* parent;
        MtfNode* previous;
        MtfNode* node;
    };
    const std::vector<Case> cases = {
        {"top-level set after a segment", {c_}, nullptr, seg_, c_},
        {"first top-level set", {a_}, nullptr, nullptr, a_},
        {"set inside a segment", {seg_, b_}, seg_, nullptr, b_},
        {"sub-field through its composite", {a_, composite_, s2_}, composite_, s1_, s2_},
        {"composite after a field", {a_, composite_}, a_, f1_, composite_},
        {"field inside a field group", {c_, group_, groupField_}, group_, nullptr, groupField_},
    };
    for (const Case& c : cases) {
        ParseTreeSearch search;
        FindNodeOper found;
        EXPECT_TRUE(search.Find(tree_.get(), Path(c.path), &found)) << c.name;
        EXPECT_EQ(found.parent, c.parent) << c.name;
        EXPECT_EQ(found.previous, c.previous) << c.name;
        EXPECT_EQ(found.node, c.node) << c.name;
    }
}

// Reports every call so that a search that should not match can show it called nothing.
class CountingOper : public TreeSearchOper
{
public:
    bool Match(MtfNode* /*parent*/, MtfNode* /*previous*/, MtfNode* node) override
    {
        ++calls;
        last = node;
        return true;
    }
    int calls = 0;
    MtfNode* last = nullptr;
};

TEST_F(TreeSearch, PathsThatNameNothingReportNothing)
{
    const std::vector<std::vector<const MtfNode*>> misses = {
        {a_, b_},        // second element is no child of the first
        {b_},            // a nested set is not found from the top level
        {seg_, b_, f1_}, // a field of another set
    };
    for (const auto& path : misses) {
        ParseTreeSearch search;
        CountingOper oper;
        EXPECT_FALSE(search.Find(tree_.get(), Path(path), &oper));
        EXPECT_EQ(oper.calls, 0);
    }
    JsonUtil::Value unknown = JsonUtil::Value::array({"SET0"});
    ParseTreeSearch search;
    EXPECT_FALSE(search.Find(tree_.get(), unknown, nullptr));
}

TEST_F(TreeSearch, EmptyOrNonArrayPathReportsThreeNullsAndCountsAsFound)
{
    for (const JsonUtil::Value& path :
         {JsonUtil::Value::array(), JsonUtil::Value("SET1"), JsonUtil::Value()}) {
        ParseTreeSearch search;
        FindNodeOper found;
        found.node = a_; // must be overwritten
        EXPECT_TRUE(search.Find(tree_.get(), path, &found));
        EXPECT_EQ(found.node, nullptr);
        EXPECT_EQ(found.parent, nullptr);
        EXPECT_EQ(found.previous, nullptr);
    }
}

TEST_F(TreeSearch, ReusedSearchStartsAfresh)
{
    ParseTreeSearch search;
    FindNodeOper first;
    ASSERT_TRUE(search.Find(tree_.get(), Path({a_, composite_, s1_}), &first));
    FindNodeOper second;
    ASSERT_TRUE(search.Find(tree_.get(), Path({c_}), &second));
    EXPECT_EQ(second.parent, nullptr);
    EXPECT_EQ(second.previous, seg_);
    EXPECT_EQ(second.node, c_);
}

// Counts the elements the search steps onto, on top of its own walk.
class StepCountingSearch : public ParseTreeSearch
{
public:
    void VisitField(MtfNode* field) override
    {
        ++steps;
        ParseTreeSearch::VisitField(field);
    }
    void VisitFieldGroup(MtfNode* group) override
    {
        ++steps;
        ParseTreeSearch::VisitFieldGroup(group);
    }
    void VisitSet(MtfNode* set) override
    {
        ++steps;
        ParseTreeSearch::VisitSet(set);
    }
    void VisitSegment(MtfNode* segment) override
    {
        ++steps;
        ParseTreeSearch::VisitSegment(segment);
    }
    int steps = 0;
};

// An edit names its element by path; in a large message the rest of the message after it must not
// be stepped through once it is found.
TEST_F(TreeSearch, TheWalkEndsWhereThePathIsFound)
{
    struct Case
    {
        const char* name;
        std::vector<const MtfNode*> path;
        int steps; // the elements up to and including the match
    };
    const std::vector<Case> cases = {
        {"first top-level set", {a_}, 1},        {"field of the first set", {a_, f1_}, 2},
        {"sub-field", {a_, composite_, s1_}, 4}, {"set inside a segment", {seg_, b_}, 3},
        {"last top-level set", {c_}, 3},
    };
    for (const Case& c : cases) {
        StepCountingSearch search;
        FindNodeOper found;
        ASSERT_TRUE(search.Find(tree_.get(), Path(c.path), &found)) << c.name;
        EXPECT_EQ(found.node, c.path.back()) << c.name;
        EXPECT_EQ(search.steps, c.steps) << c.name;
    }
}

TEST_F(TreeSearch, PatternSearchHonoursScopeAndStaysMatched)
{
    const SearchPattern b("B", false);
    const std::string bScope = NodeIdText(b_);
    {
        NodeTreeSearch search(b, bScope);
        EXPECT_TRUE(search.Test(b_)); // "ABC" inside the scope
    }
    {
        // From the top: the segment holding b is not itself in the scope, so nothing is entered.
        NodeTreeSearch search(b, bScope);
        EXPECT_FALSE(search.Test(a_));
    }
    {
        NodeTreeSearch search(b, "");
        EXPECT_FALSE(search.Test(c_)); // c holds only "Q"
        EXPECT_TRUE(search.Test(a_));  // from a, every set is in scope
    }
    {
        const SearchPattern q("^Q$", false);
        NodeTreeSearch search(q, NodeIdText(a_));
        EXPECT_FALSE(search.Test(a_)); // "Q" lies in c, outside a's scope
        NodeTreeSearch unscoped(q, "");
        EXPECT_TRUE(unscoped.Test(c_));
        // Once matched the answer stays true, even for a walk outside the scope.
        NodeTreeSearch sticky(b, bScope);
        ASSERT_TRUE(sticky.Test(b_));
        EXPECT_TRUE(sticky.Test(a_));
    }
}

TEST_F(TreeSearch, SubFieldTextsOfACompositeAreSearched)
{
    const SearchPattern cd("^CD$", false);
    NodeTreeSearch search(cd, NodeIdText(a_));
    EXPECT_TRUE(search.Test(a_));
}

TEST(NodeTreeSearchLimits, RunawayPatternRaisesSearchError)
{
    MtfNodeList set(MtfNode::Create(kMtfSet, 1, 0, 0));
    AppendNode(set.get(), kMtfField, 1, 1, 0, std::string(40, 'a').c_str());
    const SearchPattern runaway("(a|aa|aaa)*(a|aa)*b", false);
    NodeTreeSearch search(runaway, "");
    try {
        search.Test(set.get());
        FAIL() << "expected the complexity limit";
    } catch (const ProxyException& error) {
        EXPECT_NE(error.Json().find("50019"), std::string::npos) << error.Json();
    }
}

} // namespace
} // namespace TealProxy
