/*
 * Checks that ApplyDefaultValues writes the message definition's prescribed texts into a tree's
 * fields. Each test builds an OPGEN MSGID set by hand, constructs ApplyDefaultValues over a view
 * and the tree, and reads each node's text back. The constructor does all the work, so nothing
 * else is called.
 */
#include "proxy/tree/ApplyDefaultValues.h"

#include "proxy/document/tests/DocumentTestFixture.h"

#include <gtest/gtest.h>
#include <string>

namespace TealProxy {
namespace {

using Forms::Engine::kMtfComposite;
using Forms::Engine::kMtfField;
using Forms::Engine::kMtfSet;
using Forms::Engine::kMtfSubfield;
using Forms::Engine::MtfNodeList;
using Forms::Engine::MtfTree;
using Testing::AppendNode;

class DefaultValues : public Testing::DocumentFixture
{
protected:
    static std::string Text(const MtfNode* node) { return node->GetText() ? node->GetText() : "<none>"; }
};

// OPGEN's MSGID (set 3) prescribes "OPGEN", "APP-11(C)" and "CHANGE01" for its first three
// positions; the originator (position 4) has no default.
TEST_F(DefaultValues, FillOnlyFieldsWithoutTextUnlessForced)
{
    MsgDefHelper view(Opgen(), &variables_, false);
    ASSERT_EQ(view.GetSetKey(3), "MSGID");

    struct Case
    {
        bool force;
        const char* before[4];
        const char* after[4];
    };
    // Without force only a null text is filled, and "" counts as text. With force, positions 2 and
    // 3 are overwritten. Position 4 keeps "ORIG", or stays null in the last case, because it has
    // no default.
    const Case cases[] = {
        {false, {nullptr, "", "OLD", "ORIG"}, {"OPGEN", "", "OLD", "ORIG"}},
        {true, {nullptr, "", "OLD", "ORIG"}, {"OPGEN", "APP-11(C)", "CHANGE01", "ORIG"}},
        {true, {nullptr, nullptr, nullptr, nullptr}, {"OPGEN", "APP-11(C)", "CHANGE01", "<none>"}},
    };
    for (const Case& c : cases) {
        // Each case builds a fresh set, so nothing filled in one case carries into the next.
        MtfNodeList set(MtfNode::Create(kMtfSet, 3, 0, 0));
        MtfNode* fields[4];
        for (int i = 0; i < 4; ++i) {
            fields[i] = AppendNode(set.get(), kMtfField, 3, i + 1, 0, c.before[i]);
        }
        MtfTree tree(set.get());
        // Constructing it applies the defaults at once; the object is never used afterwards.
        ApplyDefaultValues apply(view, tree, c.force);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Text(fields[i]), c.after[i]) << "force " << c.force << " field " << i + 1;
        }
    }
}

TEST_F(DefaultValues, CompositeFieldsAreFilledPerSubField)
{
    MsgDefHelper view(Opgen(), &variables_, false);
    MtfNodeList set(MtfNode::Create(kMtfSet, 3, 0, 0));
    MtfNode* composite = AppendNode(set.get(), kMtfComposite, 3, 1, 0);
    // The position's fixed text applies to each sub-field on its own.
    MtfNode* empty = AppendNode(composite, kMtfSubfield, 3, 1, 1);
    MtfNode* filled = AppendNode(composite, kMtfSubfield, 3, 1, 2, "KEEP");
    MtfTree tree(set.get());
    ApplyDefaultValues apply(view, tree, false);
    EXPECT_EQ(Text(empty), "OPGEN");
    EXPECT_EQ(Text(filled), "KEEP");
    // Only the leaves receive text, and the composite node itself keeps none.
    EXPECT_EQ(composite->GetText(), nullptr);
}

} // namespace
} // namespace TealProxy
