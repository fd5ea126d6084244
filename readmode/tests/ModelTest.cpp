// The model's walk order and the cells' spans.
#include "readmode/tests/RecordingVisitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace ReadModeTest;
using ::testing::ElementsAre;

// Every section made here has id "SET1" and kind "SET". Only its number and its heading "S" +
// number differ, and those are what the recorded lines show.
std::unique_ptr<Section> MakeSection(const std::string& number)
{
    auto s = std::make_unique<Section>("S" + number, "SET1", "SET");
    s->number = number;
    return s;
}

// A section visits its child sections before its own contents, so the inner table comes before
// "Label=value". Each nesting level adds two spaces of indent, and each end line names the
// section's number.
TEST(ReadModeModel, WalksSubsectionsBeforeContentsAndDispatchesByNodeType)
{
    Message message;
    auto outer = MakeSection("1");
    outer->contents.push_back(std::make_unique<Field>("Label", "value"));
    outer->contents.push_back(std::make_unique<WideField>("Free", "text"));
    outer->contents.push_back(std::make_unique<TealProxy::ReadMode::TaskOrg>());
    auto inner = MakeSection("1.1");
    inner->contents.push_back(std::make_unique<TealProxy::ReadMode::Table>());
    outer->children.push_back(std::move(inner));
    message.children.push_back(std::move(outer));

    RecordingVisitor v;
    message.accept(v);
    EXPECT_THAT(v.lines,
                ElementsAre("doc ", "1 SET S1", "  1.1 SET S1.1", "    Table ", "  end 1.1", "  Label=value",
                            "  Wide Free/Free=text", "  TaskOrg", "end 1", "end doc"));
}

TEST(ReadModeModel, EmptyMessageGivesOnlyBeginAndEndDocument)
{
    RecordingVisitor v;
    Message().accept(v);
    EXPECT_THAT(v.lines, ElementsAre("doc ", "end doc"));
}

// A plain cell has span 0 and extendSpan leaves it there. A spanning cell starts at 1 and each
// call adds one, so two calls give 1 + 2 = 3. A new cell also has no latitude and format
// kNoPosition.
TEST(ReadModeModel, OnlySpanningCellsGrow)
{
    TableCell plain("a");
    TableCell spanning = TableCell::Spanning("b");
    EXPECT_EQ(plain.span(), 0);
    EXPECT_EQ(spanning.span(), 1);
    for (int i = 0; i < 2; ++i) {
        plain.extendSpan();
        spanning.extendSpan();
    }
    EXPECT_EQ(plain.span(), 0);
    EXPECT_EQ(spanning.span(), 3);
    EXPECT_FALSE(plain.latitude.has_value());
    EXPECT_EQ(plain.positionFormat, kNoPosition);
}

} // namespace
