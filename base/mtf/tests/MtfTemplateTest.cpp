/*
 * Tests the value-range helpers and the MtfTemplate record. The range tests round-trip
 * zero-terminated arrays through runs and check which runs expansion refuses. The template tests
 * cover record flags, the ordering and reuse of per-set settings, and the defaults returned when
 * nothing is stored. They also check that setters keep entries only while those entries hold
 * something, the sub-field flag bits, and that the record holds and copies its own tree.
 */
#include "base/mtf/MtfTemplate.h"

#include "tests/support/MtfTreeBuild.h"

#include <climits>
#include <gtest/gtest.h>
#include <vector>

namespace Forms::Engine {
namespace {

// The terminating 0 is kept in the result, so every comparison also checks that the array is
// terminated. A null array gives an empty vector.
std::vector<int> ToVector(const std::unique_ptr<int[]>& values)
{
    std::vector<int> out;
    if (!values) {
        return out;
    }
    for (int i = 0;; ++i) {
        out.push_back(values[i]);
        if (values[i] == 0) {
            return out;
        }
    }
}

TEST(MtfValueRangeTest, RunsFromArrayAndBack)
{
    const int values[] = {3, 4, 5, 9, 1, 2, 0};
    const MtfValueRangeList runs = RangesFromArray(values);
    // The breaks at 5 to 9 and 9 to 1 give three runs. Expansion returns the values in stored
    // order, not sorted.
    EXPECT_EQ(runs, (MtfValueRangeList{{3, 5}, {9, 9}, {1, 2}}));
    EXPECT_EQ(ToVector(RangesToArray(runs)), (std::vector<int>{3, 4, 5, 9, 1, 2, 0}));

    const int empty[] = {0};
    EXPECT_TRUE(RangesFromArray(empty).empty());
    EXPECT_TRUE(RangesFromArray(nullptr).empty());
    EXPECT_EQ(RangesToArray({}), nullptr);

    // INT_MAX followed by INT_MIN must stay two runs; they must not merge as if INT_MAX + 1
    // wrapped around.
    const int top[] = {INT_MAX, INT_MIN, 0};
    EXPECT_EQ(RangesFromArray(top), (MtfValueRangeList{{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}}));
}

TEST(MtfValueRangeTest, MalformedOrHugeRunsFromFilesAreLeftOut)
{
    const MtfValueRangeList runs = {
        {5, 3}, {1, 2}, {1, 1 + static_cast<int>(kMaxRangeRunValues)}, {INT_MIN, INT_MAX}};
    // Three runs are refused in turn: one reversed, one with 65537 values and one with 2^32
    // values. Only {1, 2} is expanded.
    EXPECT_EQ(ToVector(RangesToArray(runs)), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(RangesToArray({{7, 6}}), nullptr);
    // A run of exactly kMaxRangeRunValues values is accepted. Its last value, 65536, sits at index
    // 65535, with the terminator right after it.
    const auto largest = RangesToArray({{1, static_cast<int>(kMaxRangeRunValues)}});
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest[kMaxRangeRunValues - 1], kMaxRangeRunValues);
    EXPECT_EQ(largest[kMaxRangeRunValues], 0);
}

TEST(MtfTemplateTest, TemplateFlags)
{
    MtfTemplate record;
    // A new record has no flag bits yet shows the table of contents, so the stored bit means hide.
    EXPECT_EQ(record.GetFlags(), 0);
    EXPECT_FALSE(record.IsDefault());
    EXPECT_TRUE(record.GetShowToc());
    record.SetIsDefault(true);
    record.SetShowToc(false);
    EXPECT_EQ(record.GetFlags(), MtfTemplate::kIsDefault | MtfTemplate::kHideToc);
    record.SetIsDefault(false);
    EXPECT_FALSE(record.IsDefault());
    EXPECT_FALSE(record.GetShowToc());
    record.SetShowToc(true);
    EXPECT_EQ(record.GetFlags(), 0);
}

TEST(MtfTemplateTest, SetSettingsStayInSetOrder)
{
    MtfTemplate record;
    MtfSetSettings& twenty = record.GetOrAddSetSettings(20);
    twenty.SetHideSection(true);
    record.GetOrAddSetSettings(5);
    record.GetOrAddSetSettings(12);
    // An existing set number returns the same object. Adding other sets does not move it, because
    // std::map elements stay in place.
    EXPECT_EQ(&record.GetOrAddSetSettings(20), &twenty);
    std::vector<int> order;
    for (const auto& [number, settings] : record.GetSetSettings()) {
        order.push_back(number);
        EXPECT_EQ(settings.setNumber, number);
    }
    // Iteration follows ascending set number, not the insertion order 20, 5, 12.
    EXPECT_EQ(order, (std::vector<int>{5, 12, 20}));
    EXPECT_TRUE(record.IsSetHidden(20));
    EXPECT_FALSE(record.IsSetHidden(5));
}

TEST(MtfTemplateTest, LookupsWithoutSettingsGiveDefaults)
{
    MtfTemplate record;
    record.GetOrAddSetSettings(7); // a set with settings but no entries behaves the same
    for (int set : {3, 7}) {
        EXPECT_FALSE(record.IsSetHidden(set));
        // The empty answers take two forms: the section name, alternative names, sub-field name
        // and default value give null, while the field name and help text give an empty string.
        EXPECT_EQ(record.GetCustomSectionName(set), nullptr);
        EXPECT_FALSE(record.IsFieldHidden(set, 1));
        EXPECT_STREQ(record.GetCustomFieldName(set, 1), "");
        EXPECT_STREQ(record.GetCustomHelpText(set, 1), "");
        EXPECT_EQ(record.GetDefaultAlternative(set, 1), 0);
        EXPECT_EQ(record.GetCustomAlternativeNames(set, 1), nullptr);
        EXPECT_EQ(record.GetHiddenAlternatives(set, 1), nullptr);
        EXPECT_FALSE(record.IsAlternativeHidden(set, 1, 0));
        EXPECT_EQ(record.GetCustomSubfieldName(set, 1, 1), nullptr);
        EXPECT_EQ(record.GetDefaultValue(set, 1, 1), nullptr);
        EXPECT_FALSE(record.GetDefaultIsVariable(set, 1, 1));
        EXPECT_FALSE(record.GetDefaultValueLocked(set, 1, 1));
        EXPECT_FALSE(record.GetReuseLastValue(set, 1, 1));
        EXPECT_FALSE(record.HasReuseLastValue(set, 1, 1));
        EXPECT_EQ(record.GetFavoriteValues(set, 1, 1), nullptr);
        EXPECT_EQ(record.GetHiddenValues(set, 1, 1), nullptr);
        EXPECT_EQ(record.GetLegalValueDescriptions(set, 1, 1), nullptr);
    }
}

TEST(MtfTemplateTest, FieldSettersKeepEntriesOnlyWhileTheyHoldSomething)
{
    MtfTemplate record;
    MtfSetSettings& set = record.GetOrAddSetSettings(9);

    set.SetHideField(4, false); // nothing to store: no entry
    set.SetFieldCustomName(4, "");
    set.SetDefaultAlternative(4, 0);
    set.SetHiddenAlternatives(4, nullptr);
    EXPECT_TRUE(set.fields.empty());

    set.SetHideField(4, true);
    set.SetCustomHelpText(4, "help");
    // Unhiding clears only the bit. The help text keeps the entry alive until the help text is
    // cleared too.
    set.SetHideField(4, false);
    EXPECT_FALSE(record.IsFieldHidden(9, 4));
    EXPECT_STREQ(record.GetCustomHelpText(9, 4), "help");
    set.SetCustomHelpText(4, "");
    EXPECT_TRUE(set.fields.empty());

    set.SetFieldCustomName(2, "Name");
    set.SetDefaultAlternative(2, 3);
    set.SetCustomAlternativeNames(2, {{1, "first"}, {2, "second"}});
    const int hidden[] = {12, 13, 20, 0};
    // 12, 13 and 20 become the runs 12-13 and 20.
    set.SetHiddenAlternatives(2, hidden);
    EXPECT_STREQ(record.GetCustomFieldName(9, 2), "Name");
    EXPECT_EQ(record.GetDefaultAlternative(9, 2), 3);
    ASSERT_NE(record.GetCustomAlternativeNames(9, 2), nullptr);
    EXPECT_EQ(record.GetCustomAlternativeNames(9, 2)->at(1).text, "second");
    EXPECT_EQ(ToVector(record.GetHiddenAlternatives(9, 2)), (std::vector<int>{12, 13, 20, 0}));
    // Hidden alternatives are matched by position plus index. 2 + 9 = 11 is in no run, while 2 +
    // 10 = 12 and 2 + 18 = 20 are.
    EXPECT_FALSE(record.IsAlternativeHidden(9, 2, 9));
    EXPECT_TRUE(record.IsAlternativeHidden(9, 2, 10));
    EXPECT_TRUE(record.IsAlternativeHidden(9, 2, 18));

    set.SetFieldCustomName(2, "");
    set.SetDefaultAlternative(2, 0);
    set.SetCustomAlternativeNames(2, {});
    // The hidden alternatives still hold something, so the entry survives until they are cleared.
    EXPECT_EQ(set.fields.size(), 1u);
    set.SetHiddenAlternatives(2, nullptr);
    EXPECT_TRUE(set.fields.empty());
}

TEST(MtfTemplateTest, AlternativeHiddenByPositionPlusIndex)
{
    MtfTemplate record;
    const int hidden[] = {11, 12, 13, 0};
    record.GetOrAddSetSettings(1).SetHiddenAlternatives(10, hidden);
    // 10 + 2 = 12 lies in 11-13; 10 + 0 and 10 + 4 do not.
    EXPECT_TRUE(record.IsAlternativeHidden(1, 10, 2));
    EXPECT_FALSE(record.IsAlternativeHidden(1, 10, 0));
    EXPECT_FALSE(record.IsAlternativeHidden(1, 10, 4));
    EXPECT_FALSE(record.IsAlternativeHidden(1, 10, INT_MAX)); // no overflow into the run
}

TEST(MtfTemplateTest, SubfieldSettersAndSharedHiddenLockedBit)
{
    MtfTemplate record;
    MtfSetSettings& set = record.GetOrAddSetSettings(4);

    const int values[] = {1, 2, 3, 7, 0};
    // The values become the runs 1-3 and 7 and expand back unchanged.
    set.SetHiddenValues(1, 2, values);
    EXPECT_EQ(ToVector(record.GetHiddenValues(4, 1, 2)), (std::vector<int>{1, 2, 3, 7, 0}));
    set.SetHiddenValues(1, 2, nullptr);
    EXPECT_EQ(record.GetHiddenValues(4, 1, 2), nullptr);
    EXPECT_TRUE(set.subfields.empty());

    set.SetHideSubfield(1, 2, true);
    // Hidden and locked are the same bit, so hiding the sub-field reads as a locked default value.
    EXPECT_TRUE(record.GetDefaultValueLocked(4, 1, 2));
    set.SetHideSubfield(1, 2, false);
    EXPECT_FALSE(record.GetDefaultValueLocked(4, 1, 2));
    EXPECT_TRUE(set.subfields.empty());

    set.SetDefaultValue(2, 1, "", true); // an empty default stores nothing
    EXPECT_TRUE(set.subfields.empty());
    set.SetDefaultValue(2, 1, "DTG", true);
    EXPECT_STREQ(record.GetDefaultValue(4, 2, 1), "DTG");
    // The variable bit follows each call: it is set with "DTG" and cleared with "ABC".
    EXPECT_TRUE(record.GetDefaultIsVariable(4, 2, 1));
    set.SetDefaultValue(2, 1, "ABC", false);
    EXPECT_STREQ(record.GetDefaultValue(4, 2, 1), "ABC");
    EXPECT_FALSE(record.GetDefaultIsVariable(4, 2, 1));

    set.SetSubfieldCustomName(2, 1, "Sub");
    set.SetLegalValueDescriptions(2, 1, {{1, "one"}});
    EXPECT_STREQ(record.GetCustomSubfieldName(4, 2, 1), "Sub");
    ASSERT_NE(record.GetLegalValueDescriptions(4, 2, 1), nullptr);
    EXPECT_EQ(record.GetLegalValueDescriptions(4, 2, 1)->front(), (MtfIndexedText{1, "one"}));

    set.SetDefaultValue(2, 1, "", false);
    set.SetSubfieldCustomName(2, 1, "");
    // The legal value descriptions still hold something, so one entry remains.
    EXPECT_EQ(set.subfields.size(), 1u);
    set.SetLegalValueDescriptions(2, 1, {});
    EXPECT_TRUE(set.subfields.empty());

    // Entries sort by alternative, then component.
    set.SetHideSubfield(2, 1, true);
    set.SetHideSubfield(1, 5, true);
    set.SetHideSubfield(1, 2, true);
    std::vector<std::pair<int, int>> order;
    for (const auto& entry : set.subfields) {
        order.emplace_back(entry.first.alternative, entry.first.component);
    }
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{1, 2}, {1, 5}, {2, 1}}));
}

TEST(MtfTemplateTest, ReuseAndFavouritesComeFromTheRecord)
{
    MtfTemplate record;
    // MtfSetSettings has no setter for reuse or favourites, so the entry is written through the
    // map directly.
    MtfSubfieldSettings& entry = record.GetOrAddSetSettings(3).subfields[{1, 1}];
    entry.flags = MtfSubfieldSettings::kReuseLastValue;
    entry.favoriteValues = {{4, 5}};
    EXPECT_TRUE(record.GetReuseLastValue(3, 1, 1));
    EXPECT_TRUE(record.HasReuseLastValue(3, 1, 1));
    // The run 4-5 expands to 4, 5 and the terminator.
    EXPECT_EQ(ToVector(record.GetFavoriteValues(3, 1, 1)), (std::vector<int>{4, 5, 0}));
}

TEST(MtfTemplateTest, SectionName)
{
    MtfTemplate record;
    MtfSetSettings& set = record.GetOrAddSetSettings(2);
    set.SetCustomSectionName("Section");
    EXPECT_STREQ(record.GetCustomSectionName(2), "Section");
    set.SetCustomSectionName("");
    // An empty name reads back as null.
    EXPECT_EQ(record.GetCustomSectionName(2), nullptr);
}

TEST(MtfTemplateTest, TreeIsHeldAsOwnCopy)
{
    MtfTemplate record;
    // A record without a tree copies to null.
    EXPECT_EQ(record.CopyTree(), nullptr);

    MtfNodeList tree(MtfNode::Create(3, 1, 0, 0));
    TestSupport::AppendField(tree.get(), 6, 1, 0, "VALUE");
    record.SetTree(tree.get());
    tree.reset(); // the record keeps its own copy
    ASSERT_NE(record.GetTree(), nullptr);
    EXPECT_EQ(record.GetTree()->GetFirstChild()->GetValueText(), "VALUE");

    MtfNodeList out = record.CopyTree();
    ASSERT_NE(out, nullptr);
    // CopyTree hands out a separate copy, never the held tree itself.
    EXPECT_NE(out.get(), record.GetTree());
    EXPECT_EQ(out->GetFirstChild()->GetValueText(), "VALUE");

    record.GetOrAddSetSettings(1).SetHideField(1, true);
    record.SetCustomFileEntry("custom.xsl");
    // Copy construction deep-copies the tree and also carries over the set settings and the custom
    // file entry.
    MtfTemplate copy(record);
    EXPECT_NE(copy.GetTree(), record.GetTree());
    EXPECT_EQ(copy.GetTree()->GetFirstChild()->GetValueText(), "VALUE");
    EXPECT_TRUE(copy.IsFieldHidden(1, 1));
    EXPECT_EQ(copy.GetCustomFileEntry(), "custom.xsl");

    MtfTemplate moved(std::move(copy));
    EXPECT_EQ(moved.GetTree()->GetFirstChild()->GetValueText(), "VALUE");
    // Copy assignment into a record built by moving carries the settings across as well.
    moved = record;
    EXPECT_TRUE(moved.IsFieldHidden(1, 1));

    // A null tree drops the held one.
    record.SetTree(nullptr);
    EXPECT_EQ(record.GetTree(), nullptr);
}

} // namespace
} // namespace Forms::Engine
