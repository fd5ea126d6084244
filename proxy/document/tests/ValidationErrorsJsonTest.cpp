/*
 * Tests ValidationErrorsToJson, which turns an engine error list into one JSON object per error
 * with positions, names and descriptions, plus a section number and a path of node ids when a tree
 * is given. Errors come either from parsing or validating OPGEN texts or from one-off records
 * built by Record. Segment and set bases shift the reported numbers, and a set base also changes
 * the record itself. Template settings that hide a set, a segment or a field leave out position
 * members unless hidden items are ignored, and display names are cut with CutAtCharacter.
 */
#include "proxy/document/ValidationErrorsJson.h"

#include "proxy/document/tests/DocumentTestFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace TealProxy {
namespace {

using namespace Forms::Engine;

// OPGEN definition numbers: MSGID 3, GEODATUM 5, segment "UNIT REPORT" 7 with UNIT 8 and POSIT 9.
constexpr int kMsgId = 3;
constexpr int kGeodatum = 5;
constexpr int kUnitReport = 7;
constexpr int kUnit = 8;

// Sets in document order: EXER 1, MSGID 2, GEODATUM 3, then in one segment UNIT 4, POSIT 5 and
// the unrecognised WXFCST 6.
const char* const kFaultyOpgen = "EXER/NORTHERN LANTERN 26/NL26//\n"
                                 "MSGID/OPGEN/APP-11(C)/CHANGE01//\n"
                                 "GEODATUM/WGE//\n"
                                 "UNIT/FFG HALCYON/FFG//\n"
                                 "POSIT/5412N00315W/171200ZMAR2026//\n"
                                 "WXFCST/SEA STATE 4//\n";

// Member names in order, so comparing these lists also checks the order of the members.
std::vector<std::string> Keys(const JsonUtil::Value& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

// Builds one error record with error number 1, component 0 and fixed names; snprintf stays within
// each name buffer.
_MSG_ERRORCODE_LIST_T Record(int setDefinition, int segment, int set, int field)
{
    _MSG_ERRORCODE_LIST_T record;
    record.errorNumber = 1;
    record.setDefinitionNumber = setDefinition;
    record.segmentNumber = segment;
    record.setNumber = set;
    record.fieldNumber = field;
    record.componentNumber = 0;
    std::snprintf(record.setName, sizeof record.setName, "%s", "SET");
    std::snprintf(record.longSetName, sizeof record.longSetName, "%s", "LONG SET");
    return record;
}

class ValidationErrors : public Testing::DocumentFixture
{
protected:
    // Parses the fixed faulty text and, when asked, passes back the parse error list.
    SharedMtfNode Parse(MsgDefHelper& view, SharedErrorCodeList* errors = nullptr)
    {
        auto [list, tree, kind, code] =
            ParseMsg(view.GetMsgId(), 0, 0, 0, RawView(kFaultyOpgen), false, false);
        if (errors) {
            *errors = list;
        }
        return tree;
    }
};

// The full member list, in output order, of an error with a tree and nothing hidden.
std::vector<std::string> AllMembers()
{
    return {"errorNumber",      "lineNumber",      "startColumnNumber", "endColumnNumber", "segmentSfi",
            "setSfi",           "longSetSfi",      "ghostNumber",       "segmentNumber",   "setNumber",
            "fieldNumber",      "componentNumber", "errorDesc",         "errorShortDesc",  "errorFormatDesc",
            "formatProperties", "section",         "sectionPath"};
}

TEST_F(ValidationErrors, NullListAppendsNothing)
{
    MsgDefHelper view(Opgen(), &variables_, false);
    JsonUtil::Value array = JsonUtil::Value::array();
    // A null list appends nothing and does not fail.
    ValidationErrorsToJson(&view, array, nullptr, view.GetMsgId(), nullptr, 0, 0, false);
    EXPECT_TRUE(array.empty());
}

TEST_F(ValidationErrors, ParseErrorOfAnUnrecognisedLine)
{
    MsgDefHelper view(Opgen(), &variables_, false);
    SharedErrorCodeList errors;
    SharedMtfNode tree = Parse(view, &errors);
    ASSERT_TRUE(errors);
    JsonUtil::Value array = JsonUtil::Value::array();
    ValidationErrorsToJson(&view, array, errors.Get(), view.GetMsgId(), tree.Get(), 0, 0, false);
    ASSERT_EQ(array.size(), 1U) << array.dump();
    const JsonUtil::Value& error = array[0];
    EXPECT_EQ(Keys(error), AllMembers());
    EXPECT_EQ(error["errorNumber"], 5);
    EXPECT_EQ(error["setSfi"], "UNRECOG");
    EXPECT_EQ(error["longSetSfi"], "WXFCST");
    EXPECT_EQ(error["setNumber"], 6);
    EXPECT_EQ(error["lineNumber"], 6);
    // The unrecognised line stays in the segment it follows: third set of section 4.
    const MtfNode* segment = tree.Get()->next->next->next;
    EXPECT_EQ(error["section"], "4.3");
    EXPECT_EQ(error["sectionPath"],
              JsonUtil::Value::array({NodeIdText(segment), NodeIdText(segment->firstChild->next->next)}));
}

TEST_F(ValidationErrors, FieldErrorsOfAValidationCarryTheirFormat)
{
    MsgDefHelper view(Opgen(), &variables_, false);
    // The second line gives GEODATUM a datum it cannot have, so validation, not parsing, reports
    // the field error.
    const std::string text = "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471//\nGEODATUM/NOT-A-DATUM-AT-ALL//\n";
    auto [parseErrors, tree, kind, code] = ParseMsg(view.GetMsgId(), 0, 0, 0, RawView(text), false, false);
    ASSERT_TRUE(tree);
    SharedErrorCodeList errors = ValidateMsg(view.GetMsgId(), kCheckAll, 0, 0, 0, tree.Get(), true, true);
    ASSERT_TRUE(errors);
    JsonUtil::Value array = JsonUtil::Value::array();
    ValidationErrorsToJson(&view, array, errors.Get(), view.GetMsgId(), tree.Get(), 0, 0, false);
    bool sawFieldError = false;
    for (const auto& error : array) {
        // In this text GEODATUM is set 2, and the datum is its field 1.
        if (error["fieldNumber"] == 1 && error["setNumber"] == 2) {
            sawFieldError = true;
            // A field error carries four format properties.
            EXPECT_EQ(error["formatProperties"].size(), 4U) << error.dump();
            EXPECT_EQ(error["section"], "2");
            EXPECT_EQ(error["sectionPath"][0], NodeIdText(tree.Get()->next));
        }
    }
    EXPECT_TRUE(sawFieldError) << array.dump(1);
}

TEST_F(ValidationErrors, BasesShiftTheReportedPositions)
{
    MsgDefHelper view(Opgen(), &variables_, false);
    struct Case
    {
        int segmentBase;
        int setBase;
        int reportedSegment;
        int reportedSet;
        int recordSet;
    };
    // For set 4 in segment 2: a set base of 3 reports set 6 and writes 6 into the record; a
    // segment base of 5 reports segment 6 and set 8 but leaves the record at 4; both give 4 and 6;
    // -1 reports 0 for its number; bases of 1 change nothing.
    const Case cases[] = {
        {0, 0, 2, 4, 4},  {0, 3, 4, 6, 6},  {5, 0, 6, 8, 8}, {5, 3, 4, 6, 6},
        {0, -1, 2, 0, 4}, {-1, 0, 0, 4, 4}, {1, 1, 2, 4, 4},
    };
    for (const Case& c : cases) {
        _MSG_ERRORCODE_LIST_T record = Record(kGeodatum, 2, 4, 1);
        JsonUtil::Value array = JsonUtil::Value::array();
        ValidationErrorsToJson(&view, array, &record, view.GetMsgId(), nullptr, c.segmentBase, c.setBase,
                               false);
        ASSERT_EQ(array.size(), 1U);
        EXPECT_EQ(array[0]["segmentNumber"], c.reportedSegment) << c.segmentBase << "/" << c.setBase;
        EXPECT_EQ(array[0]["setNumber"], c.reportedSet) << c.segmentBase << "/" << c.setBase;
        EXPECT_EQ(record.setNumber, c.recordSet) << c.segmentBase << "/" << c.setBase;
        // Without a tree there is no section.
        EXPECT_FALSE(array[0].contains("section"));
    }
}

TEST_F(ValidationErrors, ShiftedErrorsAreLookedUpInTheWholeMessage)
{
    // An error in the first set of a part that starts at the message's third set names GEODATUM.
    MsgDefHelper view(Opgen(), &variables_, false);
    SharedMtfNode tree = Parse(view);
    // A custom section name replaces the set name in setSfi.
    view.SectionNames().SetCustomName(kGeodatum, "DATUM SECTION", nullptr);
    _MSG_ERRORCODE_LIST_T record = Record(kGeodatum, 0, 1, 1);
    JsonUtil::Value array = JsonUtil::Value::array();
    // With a set base of 3, record set 1 becomes set 3 of the whole message, which is GEODATUM, so
    // its custom name and section "3" are used.
    ValidationErrorsToJson(&view, array, &record, view.GetMsgId(), tree.Get(), 0, 3, false);
    EXPECT_EQ(array[0]["setNumber"], 3);
    EXPECT_EQ(array[0]["setSfi"], "DATUM SECTION");
    EXPECT_EQ(array[0]["section"], "3");
}

TEST_F(ValidationErrors, LongDisplayNamesAreCutToTheNameSlot)
{
    MsgDefHelper view(Opgen(), &variables_, false);
    SharedMtfNode tree = Parse(view);
    // A 150-character name comes out as 99 characters in both name members.
    view.SectionNames().SetCustomName(kGeodatum, std::string(150, 'D'), nullptr);
    _MSG_ERRORCODE_LIST_T record = Record(kGeodatum, 0, 3, 1);
    JsonUtil::Value array = JsonUtil::Value::array();
    ValidationErrorsToJson(&view, array, &record, view.GetMsgId(), tree.Get(), 0, 0, false);
    EXPECT_EQ(array[0]["setSfi"], std::string(99, 'D'));
    EXPECT_EQ(array[0]["longSetSfi"], std::string(99, 'D'));

    // A character is never split at the cut.
    const std::string accented = std::string(98, 'A') + "\xC3\xA9" + "B";
    // The text is 98 A's, a two-byte é and a B; a limit of 99 falls inside é, so the cut keeps 98
    // bytes, while 100 keeps the whole é.
    EXPECT_EQ(CutAtCharacter(accented, 99), std::string(98, 'A'));
    EXPECT_EQ(CutAtCharacter(accented, 100), std::string(98, 'A') + "\xC3\xA9");
    EXPECT_EQ(CutAtCharacter("short", 99), "short");
}

TEST_F(ValidationErrors, HiddenSetsAndFieldsLeaveOutTheirPositions)
{
    MtfTemplate settings;
    // Hides the GEODATUM set, the UNIT REPORT segment and MSGID field 4.
    settings.GetOrAddSetSettings(kGeodatum).SetHideSection(true);
    settings.GetOrAddSetSettings(kUnitReport).SetHideSection(true);
    settings.GetOrAddSetSettings(kMsgId).SetHideField(4, true);
    MsgDefHelper view(UserOpgen(settings), &variables_, false);
    SharedMtfNode tree = Parse(view);

    // A hidden set loses ghostNumber, its segment, set, field and component numbers, and its
    // section members.
    const std::vector<std::string> setHidden = {
        "errorNumber", "lineNumber", "startColumnNumber", "endColumnNumber", "segmentSfi",      "setSfi",
        "longSetSfi",  "errorDesc",  "errorShortDesc",    "errorFormatDesc", "formatProperties"};
    // A hidden field loses only its field and component numbers.
    std::vector<std::string> fieldHidden = AllMembers();
    std::erase(fieldHidden, "fieldNumber");
    std::erase(fieldHidden, "componentNumber");

    struct Case
    {
        const char* name;
        _MSG_ERRORCODE_LIST_T record;
        bool ignoreHidden;
        std::vector<std::string> members;
    };
    const std::vector<Case> cases = {
        {"hidden set", Record(kGeodatum, 0, 3, 1), false, setHidden},
        {"hidden set, ignored", Record(kGeodatum, 0, 3, 1), true, AllMembers()},
        {"set in a hidden segment", Record(kUnit, 0, 4, 1), false, setHidden},
        {"hidden field", Record(kMsgId, 0, 2, 4), false, fieldHidden},
        {"visible field of that set", Record(kMsgId, 0, 2, 3), false, AllMembers()},
    };
    // Each case is copied because the call takes the record by non-const pointer and may change
    // it, which a const case could not allow.
    for (Case c : cases) {
        JsonUtil::Value array = JsonUtil::Value::array();
        ValidationErrorsToJson(&view, array, &c.record, view.GetMsgId(), tree.Get(), 0, 0, c.ignoreHidden);
        ASSERT_EQ(array.size(), 1U) << c.name;
        EXPECT_EQ(Keys(array[0]), c.members) << c.name;
    }
}

} // namespace
} // namespace TealProxy
