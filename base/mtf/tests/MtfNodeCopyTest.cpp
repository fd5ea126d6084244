/*
 * Checks CopyMtfNodeList. Each test builds a tree with MtfNode::Create and the TestSupport append
 * helpers, copies it, and then ExpectEqualCopy walks the source and the copy side by side,
 * recursing into containers and passing the copied parent down. The copy must be made of new nodes
 * with the same flags and the same name pointer. Its parents must point into the copy, extraFlag
 * must be cleared, and texts must be duplicated into new buffers.
 */
#include "base/mtf/MtfNodeCopy.h"

#include "tests/support/MtfTreeBuild.h"

#include <cstring>
#include <gtest/gtest.h>

namespace Forms::Engine {
namespace {

using TestSupport::Append;
using TestSupport::AppendField;

// Compares two lists node by node; the copy must own fresh nodes linked among themselves.
void ExpectEqualCopy(const MtfNode* source, const MtfNode* copy, const MtfNode* copyParent)
{
    // The loop runs while either list still has a node. The ASSERT returns before the shorter
    // list's null is dereferenced.
    for (; source || copy; source = source->next, copy = copy->next) {
        ASSERT_TRUE(source && copy) << "lists differ in length";
        EXPECT_NE(source, copy);
        EXPECT_EQ(copy->flags, source->flags);
        EXPECT_EQ(copy->parent, copyParent);
        EXPECT_EQ(copy->name, source->name);
        // extraFlag is not carried over: the first test sets it on the source, but the copy must
        // read 0.
        EXPECT_EQ(copy->extraFlag, 0);
        // Containers are compared through their children, not through a text.
        if (source->IsContainer()) {
            ExpectEqualCopy(source->firstChild, copy->firstChild, copy);
        } else if (!source->text) {
            EXPECT_EQ(copy->text, nullptr);
        } else {
            ASSERT_NE(copy->text, nullptr);
            EXPECT_NE(copy->text, source->text);
            EXPECT_STREQ(copy->text, source->text);
        }
    }
}

TEST(MtfNodeCopyTest, CopiesStructureFlagsAndTexts)
{
    static const char name[] = "ENGINE NAME";
    MtfNode* first = MtfNode::Create(3, 10, 0, 0);
    MtfNodeList source(first);
    first->name = name;
    first->SetExtraFlag(true);
    first->SetFlag0(true);
    AppendField(first, 6, 1, 0, "TEXT");
    AppendField(first, 6, 2, 0, nullptr);
    AppendField(first, 6, 3, 0, "");
    // Field 1500 does not fit in ten bits, so this composite and its sub-fields use the wide form,
    // which reads missing positions from ancestors.
    MtfNode* composite = Append(first, MtfNode::Create(5, 10, 1500, 0)); // wide form
    AppendField(composite, 8, 1500, 40, "W");
    AppendField(composite, 8, 1500, 2, "N");
    MtfNode* second = MtfNode::Create(3, 11, 0, 0);
    first->next = second;
    AppendField(Append(second, MtfNode::Create(4, 11, 1, 0)), 7, 1, 0, "G");
    Append(second, MtfNode::Create(5, 11, 2, 0)); // empty container

    MtfNodeList copy;
    ASSERT_EQ(CopyMtfNodeList(source.get(), copy), 0);
    ExpectEqualCopy(source.get(), copy.get(), nullptr);
    // Position lookups that walk ancestors work inside the copy.
    const MtfNode* wideSub = copy->firstChild->next->next->next->firstChild;
    EXPECT_EQ(wideSub->GetSetNumber(), 10);
    EXPECT_EQ(wideSub->GetFieldNumber(), 1500);
    EXPECT_EQ(wideSub->GetComponentNumber(), 40);
    // The source is untouched.
    EXPECT_EQ(first->name, name);
    EXPECT_EQ(first->extraFlag, 1);
    EXPECT_STREQ(first->firstChild->text, "TEXT");
}

TEST(MtfNodeCopyTest, EmptySourceGivesEmptyResult)
{
    MtfNodeList copy(MtfNode::Create(3, 1, 0, 0));
    // A null source returns kMtfCopyEmpty and replaces the pre-filled list with null.
    EXPECT_EQ(CopyMtfNodeList(nullptr, copy), kMtfCopyEmpty);
    EXPECT_EQ(copy, nullptr);
}

TEST(MtfNodeCopyTest, CopiesLargeTrees)
{
    MtfNodeList source(MtfNode::Create(3, 1, 0, 0));
    std::string text(100, 'x');
    // 2000 sibling fields, each with a 100-character text.
    for (int i = 0; i < 2000; ++i) {
        AppendField(source.get(), 6, i, 0, text.c_str());
    }
    MtfNodeList copy;
    ASSERT_EQ(CopyMtfNodeList(source.get(), copy), 0);
    ExpectEqualCopy(source.get(), copy.get(), nullptr);
}

} // namespace
} // namespace Forms::Engine
