// Building nodes and trees from the definition, completing trees and placing new sets.
#include "proxy/definition/tests/DefinitionTestSupport.h"
#include "tests/support/MtfTreeBuild.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace Forms::Engine;
using namespace TealProxy;
using namespace DefinitionTest;
using TestSupport::LinkList;
using TestSupport::Node;
using TestSupport::With;

namespace {

// The test catalogue's set with alternatives at position 1; kGroups is its set with two field
// groups side by side.
constexpr int kAlts = 2;
constexpr int kGroups = 3;

// "3:1" for a set or field, "[...]" around a container's children.
std::string Shape(const MtfNode* first)
{
    std::string out;
    for (const MtfNode* n = first; n; n = n->next) {
        if (!out.empty()) {
            out += ' ';
        }
        int type = n->GetType();
        out += type == kMtfSegment || type == kMtfSet ? std::to_string(n->GetSetNumber())
                                                      : std::to_string(n->GetFieldNumber());
        if (type == kMtfFieldGroup) {
            out += 'g';
        }
        if (type == kMtfField) {
            out += 't';
        }
        if (n->GetFirstChild() && type != kMtfSet) {
            out += "[" + Shape(n->GetFirstChild()) + "]";
        }
    }
    return out;
}

// Lists a set's own children, which Shape does not descend into for a set.
std::string Children(const MtfNode* set)
{
    return Shape(set->GetFirstChild());
}

} // namespace

class TreeBuilding : public TestCatalogue
{
};

TEST_F(TreeBuilding, SetsGetOneNodePerPositionAndOnePerGroup)
{
    auto view = View();
    MtfNodeList alts = view->NewSetInstance(kAlts, false, nullptr);
    // Position 1 takes its first alternative; the composite is one text field outside VMF.
    EXPECT_EQ(Children(alts.get()), "1 4 5t");
    EXPECT_STREQ(alts->GetFirstChild()->next->GetText(), "LOCK");
    EXPECT_FALSE(alts->extraFlag);
    EXPECT_FALSE(alts->flags & MtfNode::kFlag0);

    // Two groups side by side each get their node.
    MtfNodeList groups = view->NewSetInstance(kGroups, true, nullptr);
    // Each group node takes the field number of its first field. Building with true sets kFlag0 on
    // the first group's first field.
    EXPECT_EQ(Children(groups.get()), "1 2g[2 3] 4g[4]");
    EXPECT_TRUE(groups->GetFirstChild()->next->GetFirstChild()->flags & MtfNode::kFlag0);
}

TEST_F(TreeBuilding, TheTemplatesDefaultAlternativeIsTaken)
{
    MtfTemplate settings;
    // Position 1 of kAlts defaults to alternative field 3, replacing the first alternative.
    settings.GetOrAddSetSettings(kAlts).SetDefaultAlternative(1, 3);
    auto view = UserView(settings);
    EXPECT_EQ(Children(view->NewSetInstance(kAlts, false, nullptr).get()), "3 4 5t");
}

TEST_F(TreeBuilding, ReuseSetsLendTheirAlternativesOnlyAsFarAsTheyGo)
{
    auto view = View();
    MtfNodeList full(With(Node(kMtfSet, kAlts), {Node(kMtfPlainField, kAlts, 2),
                                                 Node(kMtfPlainField, kAlts, 4), Node(kMtfField, kAlts, 5)}));
    MtfNodeList copy = view->NewSetInstance(kAlts, false, full.get());
    // The reuse set chooses field 2 at position 1 and marks the new set with extraFlag.
    EXPECT_EQ(Children(copy.get()), "2 4 5t");
    EXPECT_TRUE(copy->extraFlag);

    MtfNodeList shorter(With(Node(kMtfSet, kAlts), {Node(kMtfPlainField, kAlts, 3)}));
    // The reuse set has only one field, so it decides position 1 alone and the rest come from the
    // definition.
    EXPECT_EQ(Children(view->NewSetInstance(kAlts, false, shorter.get()).get()), "3 4 5t");

    // A reuse set of another set number lends nothing but still marks the new set.
    MtfNodeList other(With(Node(kMtfSet, kGroups), {Node(kMtfPlainField, kGroups, 1)}));
    MtfNodeList unrelated = view->NewSetInstance(kAlts, false, other.get());
    EXPECT_EQ(Children(unrelated.get()), "1 4 5t");
    EXPECT_TRUE(unrelated->extraFlag);

    MtfNodeList group(With(Node(kMtfFieldGroup, kGroups, 2), {Node(kMtfPlainField, kGroups, 2)}));
    // The new group copies the chosen fields from the reuse group.
    EXPECT_EQ(Children(view->NewFieldGroupInstance(kGroups, 2, false, group.get()).get()), "2 3");
}

TEST_F(TreeBuilding, NewMessagesHoldTheMandatorySetsOrEverythingNotHidden)
{
    auto view = View();
    MtfNodeList mandatory = view->BuildNewTree(false);
    EXPECT_EQ(Shape(mandatory.get()), "1 2");
    EXPECT_STREQ(mandatory->GetFirstChild()->GetText(), "TESTMSG");

    MtfNodeList all = view->BuildNewTree(true);
    // The sixth node is segment 6, and the parent link of its first child points back at it.
    EXPECT_EQ(Shape(all.get()), "1 2 3 4 5 6[7 8[9] 11] 13");
    EXPECT_EQ(all->next->next->next->next->next->GetFirstChild()->parent->GetSetNumber(), 6);

    MtfTemplate settings;
    settings.GetOrAddSetSettings(3).SetHideSection(true);
    settings.GetOrAddSetSettings(8).SetHideSection(true);
    auto hiding = UserView(settings);
    ASSERT_TRUE(hiding->GetTemplateSettings()->GetApplyHiddenSettings()); // the engine's user templates
    // Hiding nested segment 8 also leaves out its set 9.
    EXPECT_EQ(Shape(hiding->BuildNewTree(true).get()), "1 2 4 5 6[7 11] 13");
    // Only an instantiate-all build leaves hidden sets out; mandatory sets are always built.
    EXPECT_EQ(Shape(hiding->BuildNewTree(false).get()), "1 2");
}

TEST_F(TreeBuilding, CompletingATreeFillsEveryLevelAndKeepsRepetitions)
{
    auto view = View();
    MtfNode* first = LinkList(nullptr, {Node(kMtfSet, 1), Node(kMtfSet, kAlts), Node(kMtfSet, kAlts),
                                        With(Node(kMtfSegment, 6), {Node(kMtfSet, 11)}),
                                        With(Node(kMtfSegment, 6), {Node(kMtfSet, 7)}), Node(kMtfSet, 998)});
    // Repeated sets 2 2 are kept. Both copies of segment 6 are filled to "7 8[9] 11", the pseudo
    // set 998 stays where it was, and 13 is added at the end.
    view->CompleteTree(first);
    // The owner is made after the call because completion can replace the first node.
    MtfNodeList owner(first);
    EXPECT_EQ(Shape(first), "1 2 2 3 4 5 6[7 8[9] 11] 6[7 8[9] 11] 998 13");

    // Sets in front of the first present node move the tree's first link.
    MtfNode* late = Node(kMtfSet, 13);
    // The pointer itself is rewritten: late now points at the new set 1, not at 13.
    view->CompleteTree(late);
    MtfNodeList lateOwner(late);
    EXPECT_EQ(Shape(late), "1 2 3 4 5 6[7 8[9] 11] 13");
}

TEST_F(TreeBuilding, HiddenSegmentsStayOutOfACompletedTree)
{
    MtfTemplate settings;
    settings.GetOrAddSetSettings(4).SetHideSection(true);
    settings.GetOrAddSetSettings(6).SetHideSection(true);
    auto view = UserView(settings);
    MtfNode* first = LinkList(nullptr, {Node(kMtfSet, 1)});
    view->CompleteTree(first);
    MtfNodeList owner(first);
    // Hidden set 4 and hidden segment 6 are not added.
    EXPECT_EQ(Shape(first), "1 2 3 5 13");

    // A present hidden segment is completed only with what the template's own tree holds.
    MtfNode* withSegment = LinkList(nullptr, {With(Node(kMtfSegment, 6), {Node(kMtfSet, 7)})});
    view->CompleteTree(withSegment);
    MtfNodeList owner2(withSegment);
    EXPECT_EQ(Shape(withSegment), "1 2 3 5 6[7] 13");
}

TEST_F(TreeBuilding, PathsAndInsertionPointsFollowTheSegments)
{
    auto view = View();
    std::vector<int> path;
    // The path runs through the enclosing segments down to the set. The same vector is filled and
    // returned on each call.
    EXPECT_EQ(view->DefinitionPathOfSet(path, 9), (std::vector<int>{6, 8, 9}));
    EXPECT_EQ(view->DefinitionPathOfSet(path, 11), (std::vector<int>{6, 11}));
    EXPECT_EQ(view->DefinitionPathOfSet(path, 13), (std::vector<int>{13}));

    MtfNode* holder = nullptr;
    // With a null holder the whole chain 6, 8, 9 is created, and the innermost set is returned.
    MtfNode* made = view->EnsureSetsPresent(holder, view->DefinitionPathOfSet(path, 9));
    ASSERT_NE(made, nullptr);
    MtfNode* top = made->parent->parent;
    MtfNodeList owner(top);
    EXPECT_EQ(Shape(top), "6[8[9]]");

    MtfNode* seg = With(Node(kMtfSegment, 6), {Node(kMtfSet, 7)});
    MtfNodeList tree(LinkList(nullptr, {Node(kMtfSet, 1), Node(kMtfSet, 996), seg, Node(kMtfSet, 13)}));
    // For set 11 in segment 6 the existing set 7 is returned, and for set 5 the pseudo set 996.
    // Starting from set 13 finds nothing, so the fallback passed in comes back.
    EXPECT_EQ(view->FindInsertionPoint(tree.get(), nullptr, 11, {6, 11}), seg->GetFirstChild());
    EXPECT_EQ(view->FindInsertionPoint(tree.get(), nullptr, 5, {5}), tree->next);
    MtfNode* fallback = tree.get();
    EXPECT_EQ(view->FindInsertionPoint(tree->next->next->next, fallback, 5, {5}), fallback);

    const FieldDefEntry* entry = nullptr;
    int position = 0;
    // Returns 3 and reports the entry and its position, 2, through the out-parameters.
    EXPECT_EQ(view->FindFieldNodeByPosition(nullptr, kAlts, 2, &entry, &position), 3);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->key, "0001/003");
    EXPECT_EQ(position, 2);
}

TEST_F(TreeBuilding, PickersAreAttachedToThisDocumentsFields)
{
    WriteDataPickers(PickerEntry("CustomPositionPicker", "DDHH", {"TESTMSG.TEST-1.TESTMSG.ALTS.0016.001"}) +
                     PickerEntry("MAP", "IGNORED", {"*.*.*.UNIT.1.9"}));
    auto view = View();
    const FieldDefEntry* dayHour = view->GetFieldDefinition(kAlts, 5);
    ASSERT_NE(dayHour, nullptr);
    EXPECT_EQ(dayHour->pickerName, "CustomPositionPicker");
    EXPECT_EQ(dayHour->pickerFormat, "DDHH");
    const FieldDefEntry* unit = view->GetFieldDefinition(7, 1);
    EXPECT_EQ(unit->pickerName, "MAP");
    EXPECT_EQ(unit->pickerFormat, "");
    EXPECT_EQ(view->GetFieldDefinition(kAlts, 1)->pickerName, "");
    // kAlts has no field 9, so the lookup gives null.
    EXPECT_EQ(view->GetFieldDefinition(kAlts, 9), nullptr);

    // A picker file that breaks while the program runs (an editor saving it) keeps the pickers last
    // read from it; the document still opens.
    std::filesystem::path file =
        ProxyTest::Environment::Folder() / "shared" / "Shared.Editor.DataPickers.xml";
    // Written to a temporary file and renamed so the picker file is replaced in one step with
    // broken XML.
    std::ofstream(file.string() + ".tmp") << "<config><key name=\"DataPickers\">";
    std::filesystem::rename(file.string() + ".tmp", file);
    auto unreadable = View();
    EXPECT_EQ(unreadable->GetFieldDefinition(kAlts, 5)->pickerName, "CustomPositionPicker");
    // Resets the picker file so later tests start from an empty one.
    WriteDataPickers("");
}
