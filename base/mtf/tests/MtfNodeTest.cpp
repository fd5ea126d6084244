/*
 * Tests MtfNode's packed flags word and the operations built on it. The six low bits hold flag and
 * type bits, and bit 6 marks the wide form. Bits 7 to 31 hold the position: in normal form that is
 * set, field and component in 10, 10 and 5 bits, while the wide form stores one 25-bit number and
 * reads the rest from ancestors. Further tests cover text storage and value texts, deleting whole
 * lists, sibling iteration and node id texts.
 */
#include "base/mtf/MtfNode.h"

#include "tests/support/MtfTreeBuild.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace Forms::Engine {
namespace {

using TestSupport::Append;
using TestSupport::AppendField;

TEST(MtfNodeTest, TypeCodesRoundTripAndUnknownTypesBecomeSegments)
{
    struct Case
    {
        int type;
        int code;
        int readBack;
    };
    // Each case is a type, its expected stored code and the type read back. Types 2, 3, 0, 4, 5,
    // 6, 7 and 8 map to codes 0 to 7 in that order. Any other type (1, 9, -1) is stored as code 0
    // and so reads back as type 2.
    const Case cases[] = {{2, 0, 2}, {3, 1, 3}, {0, 2, 0}, {4, 3, 4}, {5, 4, 5}, {6, 5, 6},
                          {7, 6, 7}, {8, 7, 8}, {1, 0, 2}, {9, 0, 2}, {-1, 0, 2}};
    for (const Case& c : cases) {
        MtfNodeList node(MtfNode::Create(c.type, 1, 2, 3));
        EXPECT_EQ(node->GetTypeCode(), c.code) << "type " << c.type;
        EXPECT_EQ(node->GetType(), c.readBack) << "type " << c.type;
        // Codes 0 to 4 (types 2, 3, 0, 4, 5) are containers and codes 5 to 7 (types 6, 7, 8) carry
        // text, so no type is both.
        EXPECT_EQ(node->IsContainer(), c.code < 5) << "type " << c.type;
        EXPECT_EQ(node->HasText(), c.code >= 5) << "type " << c.type;
        // SetType touches nothing but the type bits.
        const std::uint32_t before = node->flags;
        node->SetType(6);
        EXPECT_EQ(node->flags & ~MtfNode::kTypeMask, before & ~MtfNode::kTypeMask);
        EXPECT_EQ(node->GetType(), 6);
    }
}

TEST(MtfNodeTest, CreateSetsMarksAndNormalPosition)
{
    MtfNodeList field(MtfNode::Create(6, 12, 3, 0));
    EXPECT_EQ(field->flags & 0x7F, (5u << 1) | MtfNode::kCreatedMark); // bits 0, 5, 6 clear
    EXPECT_FALSE(field->IsWideForm());
    EXPECT_EQ(field->GetSetNumber(), 12);
    EXPECT_EQ(field->GetFieldNumber(), 3);
    EXPECT_EQ(field->GetComponentNumber(), 0);
    EXPECT_EQ(field->parent, nullptr);
    EXPECT_EQ(field->next, nullptr);
    EXPECT_EQ(field->text, nullptr);
    EXPECT_EQ(field->extraFlag, 0);
    EXPECT_EQ(NodeIdText(field.get()).substr(0, 3), "FLD");

    // 1023, 1023 and 31 are the largest values the normal form holds, so this node still uses the
    // normal form.
    MtfNodeList limits(MtfNode::Create(8, 1023, 1023, 31));
    EXPECT_FALSE(limits->IsWideForm());
    EXPECT_EQ(limits->GetSetNumber(), 1023);
    EXPECT_EQ(limits->GetFieldNumber(), 1023);
    EXPECT_EQ(limits->GetComponentNumber(), 31);
}

TEST(MtfNodeTest, SetNumberKeepsOnlyTenBits)
{
    MtfNodeList set(MtfNode::Create(3, 2000, 0, 0));
    EXPECT_FALSE(set->IsWideForm());
    // An oversized set number is truncated rather than widened: 2000 & 1023 = 976.
    EXPECT_EQ(set->GetSetNumber(), 976);
}

TEST(MtfNodeTest, PackPositionKeepsFlagAndTypeBits)
{
    // All-ones input keeps bits 0 to 5 and drops bit 6. It then packs set 1 at bit 7, field 2 at
    // bit 17 and component 3 at bit 27.
    EXPECT_EQ(MtfNode::PackPosition(0xFFFFFFFF, 1, 2, 3), 0x3Fu | (1u << 7) | (2u << 17) | (3u << 27));
    // Field 1024 exceeds ten bits, so bit 6 is set and only the field is stored from bit 7; set 5
    // is not kept.
    EXPECT_EQ(MtfNode::PackPosition(0x0F, 5, 1024, 0), 0x0Fu | 0x40u | (1024u << 7));
    // With a component above 31, the wide form stores the component and not the field.
    EXPECT_EQ(MtfNode::PackPosition(0x0F, 5, 7, 32), 0x0Fu | 0x40u | (32u << 7));
    // 0x1FFFFFF fills all 25 bits from 7 to 31.
    EXPECT_EQ(MtfNode::PackPosition(0x0F, 5, 0x1FFFFFF, 0), 0x0Fu | 0x40u | (0x1FFFFFFu << 7));
}

// set 40 > composite (wide, field 1500) > sub-field (wide, component 2)
TEST(MtfNodeTest, WideSubfieldReadsFieldFromParentAndSetFromNormalAncestor)
{
    MtfNodeList set(MtfNode::Create(3, 40, 0, 0));
    MtfNode* composite = Append(set.get(), MtfNode::Create(5, 40, 1500, 0));
    // This node is wide because of field 1500, though component 2 alone would fit. The stored
    // number is the component, which the next checks read by shifting out the seven low bits.
    MtfNode* sub = Append(composite, MtfNode::Create(8, 40, 1500, 2));

    EXPECT_TRUE(composite->IsWideForm());
    EXPECT_EQ(composite->GetFieldNumber(), 1500);
    EXPECT_EQ(composite->GetComponentNumber(), 0);
    EXPECT_EQ(composite->GetSetNumber(), 40);

    EXPECT_TRUE(sub->IsWideForm());
    EXPECT_EQ(sub->flags >> 7, 2u);
    EXPECT_EQ(sub->GetComponentNumber(), 2);
    // The field comes from the parent composite's wide number, and the set comes from the nearest
    // normal-form ancestor, the set node.
    EXPECT_EQ(sub->GetFieldNumber(), 1500);
    EXPECT_EQ(sub->GetSetNumber(), 40);

    // A component of 32 under a normal composite: field number from the parent's bits.
    MtfNode* normal = Append(set.get(), MtfNode::Create(5, 40, 7, 0));
    MtfNode* wideSub = Append(normal, MtfNode::Create(8, 40, 7, 40));
    EXPECT_TRUE(wideSub->IsWideForm());
    EXPECT_EQ(wideSub->GetComponentNumber(), 40);
    EXPECT_EQ(wideSub->GetFieldNumber(), 7);
    EXPECT_EQ(wideSub->GetSetNumber(), 40);
}

TEST(MtfNodeTest, RenumberingMovesBetweenWideAndNormalForm)
{
    MtfNodeList set(MtfNode::Create(3, 40, 0, 0));
    MtfNode* field = Append(set.get(), MtfNode::Create(6, 40, 1500, 0));
    ASSERT_TRUE(field->IsWideForm());
    EXPECT_EQ(field->GetFieldNumber(), 1500);
    EXPECT_EQ(field->GetComponentNumber(), 0);

    // Returning to normal form needs the set number, which the wide word lacks, so it is taken
    // from the set ancestor. The type code and the created mark survive the repacking.
    field->SetFieldNumber(7);
    EXPECT_FALSE(field->IsWideForm());
    EXPECT_EQ(field->GetSetNumber(), 40);
    EXPECT_EQ(field->GetFieldNumber(), 7);
    EXPECT_EQ(field->GetTypeCode(), 5);
    EXPECT_NE(field->flags & MtfNode::kCreatedMark, 0u);

    MtfNode* composite = Append(set.get(), MtfNode::Create(5, 40, 9, 0));
    MtfNode* sub = Append(composite, MtfNode::Create(8, 40, 9, 1));
    // 33 forces the wide form. Setting 4 afterwards repacks set 40 and field 9 from the ancestors.
    sub->SetComponentNumber(33);
    EXPECT_TRUE(sub->IsWideForm());
    EXPECT_EQ(sub->GetComponentNumber(), 33);
    EXPECT_EQ(sub->GetFieldNumber(), 9);
    sub->SetComponentNumber(4);
    EXPECT_FALSE(sub->IsWideForm());
    EXPECT_EQ(sub->GetSetNumber(), 40);
    EXPECT_EQ(sub->GetFieldNumber(), 9);
    EXPECT_EQ(sub->GetComponentNumber(), 4);
}

TEST(MtfNodeTest, WideNodeWithoutNormalAncestorHasNoSetNumber)
{
    // Without a parent, a wide field finds no normal-form ancestor and reports set 0.
    MtfNodeList orphan(MtfNode::Create(6, 40, 5000, 0));
    EXPECT_EQ(orphan->GetSetNumber(), 0);
    EXPECT_EQ(orphan->GetFieldNumber(), 5000);
    MtfNodeList orphanSub(MtfNode::Create(8, 40, 1, 99));
    // Component 99 makes this sub-field wide, so it reads its field from a parent it lacks and
    // gets 0.
    EXPECT_EQ(orphanSub->GetFieldNumber(), 0);
}

TEST(MtfNodeTest, FlagSetters)
{
    MtfNodeList node(MtfNode::Create(6, 1, 1, 0));
    // Everything above the six low bits is the position, which the flag setters must leave as it
    // was.
    const std::uint32_t position = node->flags & ~0x3Fu;
    node->SetFlag0(true);
    node->SetFlag4(false);
    EXPECT_EQ(node->flags & 0x11u, 0x01u);
    node->SetFlag0(false);
    node->SetFlag4(true);
    EXPECT_EQ(node->flags & 0x11u, 0x10u);
    EXPECT_EQ(node->flags & ~0x3Fu, position);
    // extraFlag is a separate member, not a bit of flags.
    node->SetExtraFlag(true);
    EXPECT_EQ(node->extraFlag, 1);
    node->SetExtraFlag(false);
    EXPECT_EQ(node->extraFlag, 0);
}

TEST(MtfNodeTest, TextsAndValueTexts)
{
    MtfNodeList set(MtfNode::Create(3, 10, 0, 0));
    MtfNode* field = AppendField(set.get(), 6, 1, 0, "ABC");
    EXPECT_STREQ(field->GetText(), "ABC");
    EXPECT_EQ(field->GetValueText(), "ABC");
    field->SetText(field->GetText()); // replacing with its own text must copy before freeing
    EXPECT_STREQ(field->GetText(), "ABC");
    field->SetText(nullptr);
    EXPECT_EQ(field->GetText(), nullptr);
    EXPECT_EQ(field->GetValueText(), "");

    MtfNode* composite = Append(set.get(), MtfNode::Create(5, 10, 2, 0));
    AppendField(composite, 8, 2, 1, "AB");
    AppendField(composite, 8, 2, 2, "");
    AppendField(composite, 8, 2, 3, nullptr);
    MtfNode* last = AppendField(composite, 8, 2, 4, "C");
    // Sub-field texts are joined in order, and empty or null ones add nothing: "AB" and "C" give
    // "ABC".
    EXPECT_EQ(composite->GetValueText(), "ABC");
    EXPECT_EQ(composite->GetText(), nullptr);
    EXPECT_STREQ(last->GetText(), "C");
    EXPECT_EQ(last->GetValueText(), ""); // a sub-field has no value text of its own

    MtfNode* group = Append(set.get(), MtfNode::Create(4, 10, 3, 0));
    AppendField(group, 7, 3, 0, "G1");
    AppendField(group, 7, 4, 0, "G2");
    // A field group's value text is only its first child's text, "G1". When that child is a
    // composite, as next, the result is empty rather than the composite's joined text.
    EXPECT_EQ(group->GetValueText(), "G1");
    MtfNode* groupOfComposite = Append(set.get(), MtfNode::Create(4, 10, 5, 0));
    AppendField(Append(groupOfComposite, MtfNode::Create(5, 10, 5, 0)), 8, 5, 1, "X");
    EXPECT_EQ(groupOfComposite->GetValueText(), "");

    // A set has no value text.
    EXPECT_EQ(set->GetValueText(), "");
}

TEST(MtfNodeTest, ContainerTextIsNeverWalkedAsChildren)
{
    MtfNodeList set(MtfNode::Create(3, 10, 0, 0));
    // A container with children refuses a text.
    AppendField(set.get(), 6, 1, 0, "X");
    set->SetText("ignored");
    EXPECT_EQ(set->text, nullptr);

    // A childless composite may take a text before it is collapsed into a field.
    MtfNode* composite = Append(set.get(), MtfNode::Create(5, 10, 2, 0));
    // The text is stored but stays hidden while the node is a composite. Changing the type to a
    // plain field makes it readable.
    composite->SetText("COLLAPSED");
    EXPECT_EQ(composite->GetFirstChild(), nullptr);
    EXPECT_EQ(composite->GetText(), nullptr);
    composite->SetType(6);
    EXPECT_STREQ(composite->GetText(), "COLLAPSED");
    composite->SetType(5); // expanded again: the stale text is still freed with the node
    EXPECT_EQ(composite->GetFirstChild(), nullptr);
}

TEST(MtfNodeTest, DeleteFreesWholeListButNeverTheName)
{
    // A null node is accepted and does nothing.
    MtfNode::DeleteMtfNode(nullptr);

    static const char engineName[] = "UNKNOWN SET";
    MtfNode* first = MtfNode::Create(3, 1, 0, 0);
    first->name = engineName;
    AppendField(first, 6, 1, 0, "A");
    MtfNode* second = MtfNode::Create(3, 2, 0, 0);
    first->next = second;
    AppendField(Append(second, MtfNode::Create(5, 2, 1, 0)), 8, 1, 1, "B");
    second->next = MtfNode::Create(2, 3, 0, 0);
    first->Delete(); // the leak checker verifies that the later siblings went too
    EXPECT_STREQ(engineName, "UNKNOWN SET");
}

TEST(MtfNodeTest, DeleteHandlesVeryDeepTrees)
{
    MtfNode* root = MtfNode::Create(2, 1, 0, 0);
    MtfNode* at = root;
    // This builds a chain of 200001 nested segments plus a leaf. It is deep enough that freeing it
    // with one call frame per level could exhaust the stack.
    for (int i = 0; i < 200000; ++i) {
        at = Append(at, MtfNode::Create(2, 1, 0, 0));
    }
    AppendField(at, 6, 1, 0, "leaf");
    MtfNode::DeleteMtfNode(root);
}

TEST(MtfNodeTest, IteratorWalksOneSiblingList)
{
    MtfNodeList set(MtfNode::Create(3, 1, 0, 0));
    AppendField(set.get(), 6, 1, 0, "A");
    AppendField(Append(set.get(), MtfNode::Create(5, 1, 2, 0)), 8, 2, 1, "B");
    AppendField(set.get(), 6, 3, 0, "C");
    std::vector<int> fields;
    for (MtfNodeIterator it(set->GetFirstChild()); !it.AtEnd(); it.Next()) {
        fields.push_back(it->GetFieldNumber());
    }
    // The composite's sub-field is not visited: the iterator follows next links only.
    EXPECT_EQ(fields, (std::vector<int>{1, 2, 3}));

    MtfNodeIterator empty(nullptr);
    EXPECT_TRUE(empty.AtEnd());
    // An empty iterator is at its end at once, and Next returns null.
    EXPECT_EQ(empty.Next(), nullptr);
}

TEST(MtfNodeTest, NodeIdsNamePrefixByTypeAndAreNeverReused)
{
    struct Case
    {
        int type;
        const char* prefix;
    };
    // Types 5 to 8 share the FLD prefix. Type 0, stored as code 2, gets UN-.
    const Case cases[] = {{2, "SEG"}, {3, "SET"}, {4, "FGR"}, {5, "FLD"},
                          {6, "FLD"}, {7, "FLD"}, {8, "FLD"}, {0, "UN-"}};
    std::set<std::string> seen;
    for (const Case& c : cases) {
        for (int round = 0; round < 3; ++round) {
            // Allocating and freeing in a loop tends to reuse the same address.
            MtfNodeList node(MtfNode::Create(c.type, 1, 1, 1));
            const std::string id = NodeIdText(node.get());
            EXPECT_EQ(id.substr(0, 3), c.prefix) << id;
            // After the three-letter prefix, only upper-case hexadecimal digits may appear.
            EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF", 3), std::string::npos) << id;
            EXPECT_EQ(NodeIdText(node.get()), id) << "stable while the node lives";
            // The serial part must be new for every node, even when a freed node's address is
            // handed out again.
            EXPECT_TRUE(seen.insert(id.substr(3)).second) << "serial reused: " << id;
        }
    }
    // A null node gives the UN- prefix with a zero serial padded to eight digits.
    EXPECT_EQ(NodeIdText(nullptr), "UN-00000000");

    // Upper-case hexadecimal, eight digits at least, more as the serial needs them.
    const struct
    {
        std::uint64_t serial;
        const char* id;
    } serials[] = {{0x1A, "SET0000001A"},
                   {0xFFFFFFFF, "SETFFFFFFFF"},
                   {0x123456789, "SET123456789"},
                   {0xFEDCBA9876543210, "SETFEDCBA9876543210"}};
    MtfNodeList set(MtfNode::Create(kMtfSet, 1, 1, 1));
    for (const auto& c : serials) {
        // serial is a writable member, so ids of any width can be checked without creating that
        // many nodes.
        set->serial = c.serial;
        EXPECT_EQ(NodeIdText(set.get()), c.id);
    }
}

} // namespace
} // namespace Forms::Engine
