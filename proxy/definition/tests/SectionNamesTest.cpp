// Section names: general-text names, custom patterns and their placeholders.
#include "proxy/definition/TextCase.h"
#include "proxy/definition/tests/DefinitionTestSupport.h"
#include "tests/support/MtfTreeBuild.h"

#include <gtest/gtest.h>

using TealConfig::DeleteConfigKey;
using TealConfig::SetConfigBool;

using namespace Forms::Engine;
using namespace TealProxy;
using namespace DefinitionTest;
using TestSupport::LinkList;
using TestSupport::Node;
using TestSupport::With;

namespace {

constexpr int kAlts = 2;

// Builds an ALTS set with values at field nodes 1, 4 and 5, where a null leaves that field without
// a value. The placeholders %1v, %2v and %3v read f1, f2 and f3 in that order.
MtfNodeList AltsNode(const char* f1, const char* f2, const char* f3)
{
    MtfNode* set = Node(kMtfSet, kAlts);
    With(set, {Node(kMtfPlainField, kAlts, 1, f1), Node(kMtfPlainField, kAlts, 4, f2),
               Node(kMtfField, kAlts, 5, f3)});
    return MtfNodeList(set);
}

} // namespace

class SectionNames : public TestCatalogue
{
protected:
    void TearDown() override
    {
        // Deleting the option gives the next test its default again; the base then clears the
        // engine folders.
        DeleteConfigKey(ConfigKeys::ConvertCaptions);
        TestCatalogue::TearDown();
    }
};

TEST_F(SectionNames, GeneralTextsAreNamedAfterTheirIndicator)
{
    for (bool convert : {true, false}) {
        // Each pass sets the option before building its own view, and names are capitalised word
        // by word only when the option is true.
        SetConfigBool(ConfigKeys::ConvertCaptions, convert);
        auto view = View();
        const std::map<int, std::string> expected =
            convert ? std::map<int, std::string>{{5, "First Indicator"},
                                                 {11, "Second Indicator"},
                                                 {13, "Third Indicator"}}
                    : std::map<int, std::string>{
                          {5, "FIRST INDICATOR"}, {11, "SECOND INDICATOR"}, {13, "THIRD INDICATOR"}};
        std::map<int, std::string> names;
        // Ids 5, 11 and 13 are the three GENTEXT entries of TESTMSG, each named after the
        // indicator it fixes.
        for (const auto& [n, entry] : view->SectionNames().GeneralTextNames()) {
            names[n] = entry.text;
        }
        EXPECT_EQ(names, expected);
        for (const auto& [n, name] : expected) {
            EXPECT_EQ(view->DisplaySectionName(n, nullptr), name);
        }
    }
}

TEST_F(SectionNames, ValuePlaceholdersTakeTheNodesFieldsCapitalised)
{
    auto view = View();
    MtfNodeList node = AltsNode("X", "ALPHA BRAVO", "ÉCOLE NORD");
    // Values are capitalised word by word, accented letters included. The stored name keeps only
    // the text between the placeholders, which is why NameForId gives " - ".
    EXPECT_EQ(view->SectionNames().SetCustomName(kAlts, "%2v - %3v", node.get()), "Alpha Bravo - École Nord");
    EXPECT_EQ(view->DisplaySectionName(kAlts, node.get()), "Alpha Bravo - École Nord");
    EXPECT_EQ(view->SectionNames().NameForId(kAlts), " - ");
    // GROUPS has no custom name and is not general text, so it shows nothing.
    EXPECT_EQ(view->DisplaySectionName(3, node.get()), "");
}

TEST_F(SectionNames, DefinitionPlaceholdersStopWhenStoredButNotWhenFormatted)
{
    auto view = View();
    SectionNameTable& names = view->SectionNames();
    // Storing with no node leaves the pattern as given, while FormatPattern fills %Nd from the
    // definition: position 2's fixed LOCK becomes Lock, and position 1, which has none, becomes
    // empty.
    EXPECT_EQ(names.SetCustomName(kAlts, "%1d-%2d", nullptr), "%1d-%2d");
    EXPECT_EQ(names.FormatPattern(kAlts, "%1d-%2d", nullptr), "-Lock");
    EXPECT_EQ(names.CustomNames().at(kAlts).text, "%1d-%2d");
}

TEST_F(SectionNames, PercentSignsWithoutPlaceholderStay)
{
    auto view = View();
    MtfNodeList node = AltsNode("ONE", "TWO", nullptr);
    SectionNameTable& names = view->SectionNames();
    // A trailing %, an unknown letter after the number, and a % after a complete placeholder are
    // all copied unchanged. A placeholder whose number names no field expands to nothing.
    EXPECT_EQ(names.FormatPattern(kAlts, "50%", node.get()), "50%");
    EXPECT_EQ(names.FormatPattern(kAlts, "%2x", node.get()), "%2x");
    EXPECT_EQ(names.FormatPattern(kAlts, "%1v%", node.get()), "One%");
    EXPECT_EQ(names.FormatPattern(kAlts, "%99999999999999999999v!", node.get()), "!");
}

TEST_F(SectionNames, AValueHoldingAPlaceholderIsNotExpandedAgain)
{
    auto view = View();
    MtfNodeList node = AltsNode("X%1v", nullptr, nullptr);
    // Text taken from a field is not scanned for placeholders again, so its %1v stays as it is.
    EXPECT_EQ(view->SectionNames().FormatPattern(kAlts, "%1v", node.get()), "X%1v");
}

TEST_F(SectionNames, AnEmptyPatternFallsBackToTheGeneralTextName)
{
    auto view = View();
    SectionNameTable& names = view->SectionNames();
    names.SetCustomName(5, "Custom", nullptr);
    EXPECT_EQ(view->DisplaySectionName(5, nullptr), "Custom");
    // An empty pattern removes the custom name, so general text 5 falls back to its indicator
    // name, and ALTS, which has no such name, falls back to nothing.
    names.SetCustomName(5, "", nullptr);
    EXPECT_EQ(view->DisplaySectionName(5, nullptr), "First Indicator");
    names.SetCustomName(kAlts, "", nullptr);
    EXPECT_EQ(view->DisplaySectionName(kAlts, nullptr), "");
}

TEST_F(SectionNames, TemplateNamesAreLoaded)
{
    MtfTemplate settings;
    settings.GetOrAddSetSettings(kAlts).SetCustomSectionName("Alternatives %1v");
    auto view = View();
    // The template's set settings reach the view through LoadCustomNames.
    view->SectionNames().LoadCustomNames(settings.GetSetSettings());
    MtfNodeList node = AltsNode("KILO", nullptr, nullptr);
    EXPECT_EQ(view->DisplaySectionName(kAlts, node.get()), "Alternatives Kilo");
}

TEST(SectionNameValues, FieldsCountThroughGroupsAndCompositesJoinTheirParts)
{
    MtfNode* composite = With(Node(kMtfComposite, 3, 4),
                              {Node(kMtfSubfield, 3, 4, "14", 1), Node(kMtfSubfield, 3, 4, nullptr, 2),
                               Node(kMtfSubfield, 3, 4, "Z", 3)});
    MtfNode* group =
        With(Node(kMtfFieldGroup, 3, 2), {Node(kMtfPlainField, 3, 2, "B"), Node(kMtfPlainField, 3, 3, "C")});
    MtfNodeList set(With(Node(kMtfSet, 3), {Node(kMtfPlainField, 3, 1, "A"), group, composite}));
    // Field numbers are the nodes' own: 3 is found inside the field group, and composite 4 joins
    // its subfields in order, skipping the one without a value ("14" plus "Z"). A missing field, a
    // null node, or a node that is not a set gives an empty string.
    EXPECT_EQ(SectionNameTable::FieldValueOfNode(set.get(), 1), "A");
    EXPECT_EQ(SectionNameTable::FieldValueOfNode(set.get(), 3), "C");
    EXPECT_EQ(SectionNameTable::FieldValueOfNode(set.get(), 4), "14Z");
    EXPECT_EQ(SectionNameTable::FieldValueOfNode(set.get(), 5), "");
    EXPECT_EQ(SectionNameTable::FieldValueOfNode(nullptr, 1), "");
    MtfNodeList segment(With(Node(kMtfSegment, 2), {Node(kMtfSet, 3)}));
    EXPECT_EQ(SectionNameTable::FieldValueOfNode(segment.get(), 1), "");
}

TEST(TextCase, CaseChangesWorkPerCharacter)
{
    // Each word keeps the case of its first letter and lowers the rest. The hyphen starts a new
    // word, and in 2E the first letter is E, so it stays upper case.
    EXPECT_EQ(LowerAfterFirstLetter("ÉTAT-MAJOR 2E DIVISION"), "État-Major 2E Division");
    EXPECT_EQ(LowerText("ÅLAND ØST"), "åland øst");
    EXPECT_EQ(UpperText("straße"), "STRAßE"); // one character for one: the count stays
    EXPECT_TRUE(EqualsIgnoreCase("Ünit", "üNIT"));
    EXPECT_FALSE(EqualsIgnoreCase("UNIT", "UNITS"));
}
