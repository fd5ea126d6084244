// Field groups inside a set: fields after a group, two groups side by side, free text at a place
// other than the end of the set, columnar sets; text, 69-column text, XML and binary data, with a
// small package.
#include "formsengine/Engine.h"
#include "formsengine/tests/EngineFixture.h"
#include "formsengine/tests/TreeCompare.h"

#include <gtest/gtest.h>
#include <tuple>

using namespace Forms::Engine;
using namespace Forms::Engine::Testing;

namespace {

// NOLINTNEXTLINE(cert-err58-cpp): built before main, where a failure ends the test program
const MsgId kType{"M", "G 1", "M"};

class FieldGroupsTest : public PackageFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        Install(
            "G",
            {{"package.def", "package G\nstandard VMF\nbaseline \"G 1\"\ntemplate M file=M.msg\n"},
             {"formats.def", "format W min=1 max=5 chars=AN vmf=A5\n"
                             "format N check=N min=2 max=2 chars=N vmf=N7\n  range 00 99 \"NUMBER\"\n"
                             "format C check=L min=3 max=3 chars=A vmf=A3\n  value RED \"RED\"\n"
                             "  value BLU \"BLUE\"\n"
                             "format T kind=F min=1 chars=F vmf=A80\n"},
             {"sets.def", "set S\n  field 1 W occ=M\n  group 1 max=2\n    field 2 N occ=M\n"
                          "    field 3 W\n  endgroup\n  field 4 W occ=M\n  field 5 W\n"
                          "set D\n  field 1 W occ=M\n  group 1\n    field 2 N occ=M\n  endgroup\n"
                          "  group 2\n    field 3 C occ=M\n  endgroup\n"
                          "set R\n  field 1 T occ=M\n  field 2 W occ=M\n  group 1\n"
                          "    field 3 W occ=M\n  endgroup\n  field 4 T\n"
                          "set K columnar\n  group 1 max=3\n    field 1 N occ=M column=NO\n"
                          "    field 2 W occ=M column=NAME\n    field 3 T column=NOTE\n  endgroup\n"},
             {"M.msg", "message M\nset S occ=O rpt\nset D occ=O rpt\nset R occ=O rpt\nset K occ=O rpt\n"}});
    }

    // "1 a [b c] d | 2 ...": each set's number and fields, a group's fields in brackets.
    static std::string Shape(const MtfNode* n)
    {
        std::string out;
        for (; n; n = n->next) {
            if (n->GetType() == kMtfSet) {
                out += (out.empty() ? "" : " | ") + std::to_string(n->GetSetNumber()) +
                       Shape(n->GetFirstChild());
            } else if (n->GetType() == kMtfFieldGroup) {
                out += " [" + Shape(n->GetFirstChild()).substr(1) + "]";
            } else {
                out += std::string(" ") + (n->GetText() ? n->GetText() : "");
            }
        }
        return out;
    }
};

using Record = std::tuple<int, int>; // error number, field place

TEST_F(FieldGroupsTest, TextIsPlacedOnGroupsAndFieldsAndFormatsBack)
{
    const struct
    {
        const char* text;
        const char* shape;
        std::vector<Record> errors;
    } cases[] = {
        // Fields after a group are read from the end of the set.
        {"S/A/11/X/12/Y/B/C//\n", "1 A [11 X] [12 Y] B C", {}},
        {"S/A/11/-/B/-//\n", "1 A [11 -] B -", {}},
        {"S/A/B//\n", "1 A B", {}},
        {"S/A/XX/X/B/C//\n", "1 A [XX X] B C", {{1, 2}}},
        {"S/A/11/X/12/Y/13/Z/B/C//\n", "1 A [11 X] [12 Y] [13 Z] B C", {{8, 6}}},
        // Two groups side by side part where a value fits the second group and not the first.
        {"D/A/11/12/RED/BLU//\n", "2 A [11] [12] [RED] [BLU]", {}},
        {"D/A/RED//\n", "2 A [RED]", {}},
        {"D/A/11//\n", "2 A [11]", {}},
        // Free text before other fields: blanks, lower case and ":" but no "/".
        {"R/See annex B: two pages/W1/G1/G2/Closing note, in full//\n",
         "3 See annex B: two pages W1 [G1] [G2] Closing note, in full",
         {}},
        {"R/Note/W1//\n", "3 Note W1", {}},
    };
    for (const auto& c : cases) {
        auto [parseErrors, tree, kind, code] = ParseMsg(kType, 0, 0, 0, RawView(c.text), false, false);
        ASSERT_TRUE(tree) << c.text;
        EXPECT_FALSE(parseErrors) << c.text << parseErrors->errorNumber;
        EXPECT_EQ(Shape(tree.Get()), c.shape) << c.text;
        auto errors = ValidateMsg(kType, kCheckAll, 0, 0, 0, tree.Get(), false, false);
        std::vector<Record> got;
        for (auto* e = errors.Get(); e; e = e->next) {
            got.emplace_back(e->errorNumber, e->fieldNumber);
        }
        EXPECT_EQ(got, c.errors) << c.text;

        auto [text, inserted, notFormattable] = FormatMsg(kType, tree.Get(), 0, false, 't');
        EXPECT_EQ(std::string(text->View()), c.text);
        EXPECT_FALSE(notFormattable) << c.text;
        // XML and binary data read back to the same tree (binary data has no place for "-" or a
        // value outside its format).
        bool binaryKeeps = c.errors.empty() && std::string(c.text).find('-') == std::string::npos;
        for (auto [format, binary] : {std::pair{'x', false}, std::pair{'b', true}}) {
            if (binary && !binaryKeeps) {
                continue;
            }
            auto [out, i2, n2] = FormatMsg(kType, tree.Get(), 0, false, format);
            auto [e3, back, k3, c3] = ParseMsg(kType, 0, 0, 0, *out.Get(), false, binary);
            EXPECT_EQ(Dump(back.Get()), Dump(tree.Get())) << c.text << format;
        }
    }
}

TEST_F(FieldGroupsTest, EmptyFieldsAfterAGroupAreWrittenAndLongLinesReadBack)
{
    // The empty optional field after the group is written as "-": dropped, the group's last field
    // would be read as the field after the group.
    const std::string text = "S/A/11/X/B/-//\n";
    auto [e1, tree, k1, c1] = ParseMsg(kType, 0, 0, 0, RawView(text), false, false);
    ASSERT_TRUE(tree);
    MtfNode* last = tree->GetFirstChild();
    while (last->next) {
        last = last->next;
    }
    last->SetText("");
    auto [out, inserted, notFormattable] = FormatMsg(kType, tree.Get(), 0, false, 't');
    EXPECT_EQ(std::string(out->View()), text);

    // With the 69-column option, free text inside a set wraps and reads back; a "/" in it cannot
    // be written.
    std::string note(30, 'w');
    std::string longText = "R/" + note + " " + note + " " + note + "/W1/G1/" + note + " " + note + "//\n";
    auto [e2, wide, k2, c2] = ParseMsg(kType, 0, 0, 0, RawView(longText), false, false);
    ASSERT_TRUE(wide);
    auto [wrapped, i2, n2] = FormatMsg(kType, wide.Get(), 0, true, 't');
    EXPECT_FALSE(n2);
    std::string lines(wrapped->View());
    for (std::size_t start = 0, end = 0; start < lines.size(); start = end + 1) {
        end = std::min(lines.find('\n', start), lines.size());
        EXPECT_LE(end - start, 69u) << lines;
    }
    auto [e3, back, k3, c3] = ParseMsg(kType, 0, 0, 0, *wrapped.Get(), false, false);
    EXPECT_EQ(Dump(back.Get()), Dump(wide.Get())) << lines;
    wide->GetFirstChild()->SetText("A/B");
    auto [slash, i4, n4] = FormatMsg(kType, wide.Get(), 0, false, 't');
    EXPECT_TRUE(n4);
}

TEST_F(FieldGroupsTest, ColumnarSetsAreReadAsRowsAndWrittenAligned)
{
    const std::string aligned = "S/A/B//\nK\n/NO/NAME /NOTE\n/11/ALPHA/X\n/12/B    /Y//\n";
    const struct
    {
        std::string text;
        std::string formatted; // empty: the text itself
        const char* shape;
        std::vector<Record> parseErrors;
        std::vector<Record> errors;
    } cases[] = {
        {aligned, "", "1 A B | 4 [11 ALPHA X] [12 B Y]", {}, {}},
        {"S/A/B//\nK\n/NO/NAME/NOTE\n/11/ALPHA/X\n  /12/B/Y  //\n",
         aligned,
         "1 A B | 4 [11 ALPHA X] [12 B Y]",
         {},
         {}},
        {"S/A/B//\nK\n/NO/NAME/NOTE//\n", "", "1 A B | 4", {}, {}},
        {"S/A/B//\nK\n/NO/NAME/NOTE\n/XX/A/-\n/11/-/-//\n",
         "S/A/B//\nK\n/NO/NAME/NOTE\n/XX/A   /-\n/11/-   /-//\n",
         "1 A B | 4 [XX A -] [11 - -]",
         {},
         {{1, 1}, {2, 5}}},
        {"S/A/B//\nK\n/NR/NAME/NOTE\n/11/A/X//\n",
         "S/A/B//\nK\n/NO/NAME/NOTE\n/11/A   /X//\n",
         "1 A B | 4 [11 A X]",
         {{1, 0}},
         {}},
        // More rows than the group allows.
        {"S/A/B//\nK\n/NO/NAME/NOTE\n/11/A   /X\n/12/B   /X\n/13/C   /X\n/14/D   /X//\n",
         "",
         "1 A B | 4 [11 A X] [12 B X] [13 C X] [14 D X]",
         {},
         {{8, 10}}},
    };
    for (const auto& c : cases) {
        auto [parseErrors, tree, kind, code] = ParseMsg(kType, 0, 0, 0, RawView(c.text), false, false);
        ASSERT_TRUE(tree) << c.text;
        std::vector<Record> got;
        for (auto* e = parseErrors.Get(); e; e = e->next) {
            got.emplace_back(e->errorNumber, e->fieldNumber);
        }
        EXPECT_EQ(got, c.parseErrors) << c.text;
        EXPECT_EQ(Shape(tree.Get()), c.shape) << c.text;
        auto errors = ValidateMsg(kType, kCheckAll, 0, 0, 0, tree.Get(), false, false);
        got.clear();
        for (auto* e = errors.Get(); e; e = e->next) {
            got.emplace_back(e->errorNumber, e->fieldNumber);
        }
        EXPECT_EQ(got, c.errors) << c.text;
        auto [text, inserted, notFormattable] = FormatMsg(kType, tree.Get(), 0, false, 't');
        EXPECT_EQ(std::string(text->View()), c.formatted.empty() ? c.text : c.formatted);
        EXPECT_FALSE(notFormattable) << c.text;
    }

    // XML and binary data keep the rows.
    auto [e1, tree, k1, c1] = ParseMsg(kType, 0, 0, 0, RawView(aligned), false, false);
    for (auto [format, binary] : {std::pair{'x', false}, std::pair{'b', true}}) {
        auto [out, i2, n2] = FormatMsg(kType, tree.Get(), 0, false, format);
        auto [e3, back, k3, c3] = ParseMsg(kType, 0, 0, 0, *out.Get(), false, binary);
        EXPECT_EQ(Dump(back.Get()), Dump(tree.Get())) << format;
    }

    // A table too wide for 69 columns is written unpadded, a row still too long wraps, and the
    // text reads back to the same rows.
    std::string note(40, 'n');
    std::string wide =
        "S/A/B//\nK\n/NO/NAME/NOTE\n/11/ALPHA/" + note + "\n/12/B/" + note + " " + note + "//\n";
    auto [e4, wideTree, k4, c4] = ParseMsg(kType, 0, 0, 0, RawView(wide), false, false);
    auto [wrapped, i5, n5] = FormatMsg(kType, wideTree.Get(), 0, true, 't');
    EXPECT_FALSE(n5);
    std::string lines(wrapped->View());
    EXPECT_NE(lines.find("/11/ALPHA/" + note + "\n"), std::string::npos) << lines;
    for (std::size_t start = 0, end = 0; start < lines.size(); start = end + 1) {
        end = std::min(lines.find('\n', start), lines.size());
        EXPECT_LE(end - start, 69u) << lines;
    }
    auto [e6, back, k6, c6] = ParseMsg(kType, 0, 0, 0, *wrapped.Get(), false, false);
    EXPECT_EQ(Dump(back.Get()), Dump(wideTree.Get())) << lines;
}

} // namespace
