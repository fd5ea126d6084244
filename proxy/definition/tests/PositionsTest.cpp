// Section numbers, error positions, captions, markers and the value tests of the definition view.
#include "proxy/definition/ErrorNodeIndex.h"
#include "proxy/definition/NodeLinking.h"
#include "proxy/definition/tests/DefinitionTestSupport.h"
#include "tests/support/MtfTreeBuild.h"

#include <gtest/gtest.h>

using namespace Forms::Engine;
using namespace TealProxy;
using namespace DefinitionTest;
using TestSupport::LinkList;
using TestSupport::Node;
using TestSupport::With;

namespace {

// Set ids of TESTMSG in the test catalogue. The tests also use 6 for the outer segment start, 7
// for UNIT, and 995 to 997 for pseudo sets.
constexpr int kMsgId = 1;
constexpr int kAlts = 2;
constexpr int kGroups = 3;
constexpr int kGeodatum = 4;
constexpr int kGentext = 5;

} // namespace

class Positions : public TestCatalogue
{
};

TEST_F(Positions, ConsecutiveGroupCapableSetsShareASectionNumber)
{
    auto view = View();
    MtfNode* a1 = Node(kMtfSet, kAlts);
    MtfNode* a3 = Node(kMtfSet, kAlts);
    MtfNode* after = Node(kMtfSet, kGeodatum);
    MtfNode* unit = Node(kMtfSet, 7);
    MtfNode* narr2 = Node(kMtfSet, 997);
    // Expected sections in top-level order: MSGID 1, GROUPS 2, the three ALTS in a row sharing 3,
    // GEODATUM 4, the segment 5 with UNIT at 5.1, the first 997 at 6 and the second at 7. GROUPS
    // and ALTS are both group-capable but have different ids, so they do not share a number.
    MtfNodeList tree(
        LinkList(nullptr, {Node(kMtfSet, kMsgId), Node(kMtfSet, kGroups), a1, Node(kMtfSet, kAlts), a3, after,
                           With(Node(kMtfSegment, 6), {unit}), Node(kMtfSet, 997), narr2}));
    EXPECT_EQ(view->SectionNumber(tree.get(), a1), "3");
    EXPECT_EQ(view->SectionNumber(tree.get(), a3), "3");
    EXPECT_EQ(view->SectionNumber(tree.get(), after), "4");
    EXPECT_EQ(view->SectionNumber(tree.get(), unit), "5.1");
    EXPECT_EQ(view->SectionNumber(tree.get(), narr2), "7"); // pseudo sets never share
    EXPECT_EQ(view->SectionNumber(tree.get(), nullptr), "");

    EXPECT_TRUE(view->IsGroupCapableSet(kAlts));   // repeatable
    EXPECT_TRUE(view->IsGroupCapableSet(kGroups)); // its first group is group 1
    EXPECT_FALSE(view->IsGroupCapableSet(kMsgId));
    EXPECT_FALSE(view->IsGroupCapableSet(6)); // a segment marker has no set definition
    EXPECT_FALSE(view->IsGroupCapableSet(997));
}

TEST_F(Positions, ErrorRecordsAreFilledAndReadBack)
{
    auto view = View();
    MtfNode* f3 = Node(kMtfPlainField, kGroups, 3);
    MtfNode* sub = Node(kMtfSubfield, kGroups, 4, "1", 1);
    MtfNode* composite = With(Node(kMtfComposite, kGroups, 4), {sub});
    MtfNode* groups =
        With(Node(kMtfSet, kGroups),
             {Node(kMtfPlainField, kGroups, 1),
              With(Node(kMtfFieldGroup, kGroups, 2), {Node(kMtfPlainField, kGroups, 2), f3}), composite});
    MtfNode* unit = Node(kMtfSet, 7);
    MtfNode* segment = With(Node(kMtfSegment, 6), {unit});
    MtfNodeList tree(LinkList(nullptr, {Node(kMtfSet, kMsgId), groups, segment}));

    // The index is the field's own number, reached through field groups (f3 is 3) and composites
    // (sub is 4). A node that is not below the given set, including the set given as itself, gives
    // -1.
    EXPECT_EQ(MsgDefHelper::FieldIndexInSet(groups, f3), 3);
    EXPECT_EQ(MsgDefHelper::FieldIndexInSet(groups, sub), 4);
    EXPECT_EQ(MsgDefHelper::FieldIndexInSet(groups, unit), -1);
    EXPECT_EQ(MsgDefHelper::FieldIndexInSet(f3, f3), -1);

    _MSG_ERRORCODE_LIST_T record;
    // groups is the second top-level set, so setNumber is 2, and fieldNumber is f3's number within
    // it.
    view->LocateNode(&record, tree.get(), groups, 9, f3);
    EXPECT_EQ(record.setNumber, 2);
    EXPECT_EQ(record.fieldNumber, 3);
    // unit is not inside groups, so fieldNumber keeps the 9 that was passed in.
    view->LocateNode(&record, tree.get(), groups, 9, unit);
    EXPECT_EQ(record.fieldNumber, 9);
    view->LocateNode(nullptr, tree.get(), groups, 9, f3);

    _MSG_ERRORCODE_LIST_T inSegment;
    inSegment.setNumber = 3;
    // Set 3 is reached by counting MSGID, then groups, then unit inside the segment, so its
    // section is the segment's 3 followed by .1.
    EXPECT_EQ(view->ErrorSectionNumber(tree.get(), inSegment), "3.1");
    JsonUtil::Value path = JsonUtil::Value::array();
    // The path runs from the outermost node down to the set, whereas ErrorAncestors lists the set
    // first and then its ancestors outward.
    view->ErrorSectionPath(path, inSegment, tree.get());
    EXPECT_EQ(path, (JsonUtil::Value{NodeIdText(segment), NodeIdText(unit)}));
    EXPECT_EQ(view->ErrorAncestors(tree.get(), inSegment), (std::vector<MtfNode*>{unit, segment}));

    _MSG_ERRORCODE_LIST_T nowhere;
    nowhere.setNumber = 12;
    // The tree has only three sets, so set 12 names nothing.
    EXPECT_EQ(view->ErrorSectionNumber(tree.get(), nowhere), "");
    EXPECT_TRUE(view->ErrorAncestors(tree.get(), nowhere).empty());
}

// Which node an error record's numbers name and its section number: the index, and the named
// lookups that answer through it, agree on every row.
TEST_F(Positions, ErrorNumbersNameTheNodeAndItsSection)
{
    auto view = View();
    constexpr int kSegment = 6;
    MtfNode* msgid = Node(kMtfSet, kMsgId);
    MtfNode* alts1 = Node(kMtfSet, kAlts);
    MtfNode* alts2 = Node(kMtfSet, kAlts);
    MtfNode* unit = Node(kMtfSet, 7);
    MtfNode* inner = With(Node(kMtfSegment, kSegment), {unit});
    MtfNode* geodatum = Node(kMtfSet, kGeodatum);
    MtfNode* outer = With(Node(kMtfSegment, kSegment), {inner, geodatum});
    MtfNode* empty = Node(kMtfSegment, kSegment);
    MtfNode* gentext = Node(kMtfSet, kGentext);
    // Sets are counted as msgid 1, the two ALTS 2 and 3, unit 4, geodatum 5 and gentext 6. A
    // segment's number is one more than the sets before it, so outer and inner are both 4, and
    // empty, which holds no sets, is 6. Sections: both ALTS share 2, outer is 3, inner 3.1, unit
    // 3.1.1 and empty 4.
    MtfNodeList tree(LinkList(nullptr, {msgid, alts1, alts2, outer, empty, gentext}));

    struct Case
    {
        const char* what;
        int segmentNumber;
        int setNumber;
        bool withNodeRef;
        MtfNode* node;
        const char* section;
    };
    const Case cases[] = {
        {"the first set", 0, 1, false, msgid, "1"},
        {"a repeat of a group-capable set shares its section", 0, 3, false, alts2, "2"},
        {"a set two segments deep", 0, 4, false, unit, "3.1.1"},
        {"the outermost segment wins at one count", 4, 0, false, outer, "3"},
        {"with a node reference the set's parent", 4, 0, true, inner, "3.1"},
        {"the parent of a set after a nested segment", 5, 0, true, outer, "3"},
        {"a segment with no sets", 6, 0, false, empty, "4"},
        {"a top-level set has no parent", 6, 0, true, nullptr, ""},
        {"beyond the last set", 0, 7, false, nullptr, ""},
        {"a negative set number", 3, -1, false, nullptr, ""},
        {"no number at all", 0, 0, false, nullptr, ""},
    };
    // Built once, before the loop, so every row queries one index over the same tree.
    const ErrorNodeIndex index(tree.get(), *view);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reference is always unit and only asks for the parent of the numbered set. The
        // segment number still picks that set: 4 gives unit (parent inner), 5 gives geodatum
        // (parent outer), and 6 gives gentext, which has no parent.
        MtfNode* ref = c.withNodeRef ? unit : nullptr;
        EXPECT_EQ(index.Find(c.segmentNumber, c.setNumber, ref), c.node);
        EXPECT_EQ(index.SectionNumber(c.node), c.section);

        int counter = 0;
        EXPECT_EQ(FindNodeForError(tree.get(), c.segmentNumber, c.setNumber, ref, counter), c.node);
        _MSG_ERRORCODE_LIST_T record;
        record.segmentNumber = c.segmentNumber;
        record.setNumber = c.setNumber;
        record.node = ref;
        EXPECT_EQ(view->ErrorSectionNumber(tree.get(), record), c.section);
        const std::vector<MtfNode*> chain = view->ErrorAncestors(tree.get(), record);
        // ErrorAncestors starts with the named node itself, so its first element must match the
        // index's answer.
        EXPECT_EQ(chain.empty() ? nullptr : chain.front(), c.node);
        if (c.node) {
            EXPECT_EQ(view->SectionNumber(tree.get(), c.node), c.section);
        }
    }
    _MSG_ERRORCODE_LIST_T deepest;
    deepest.setNumber = 4;
    // Set 4 is unit, two segments deep, so the chain runs outward from it through inner and then
    // outer.
    EXPECT_EQ(view->ErrorAncestors(tree.get(), deepest), (std::vector<MtfNode*>{unit, inner, outer}));
}

TEST(ErrorNodeIndexCounting, ASublistCountsOnFromTheSetsBeforeIt)
{
    MtfNode* first = Node(kMtfSet, 8);
    MtfNode* second = Node(kMtfSet, 9);
    MtfNodeList list(LinkList(nullptr, {first, second}));
    // counter holds the sets counted before this list, so first becomes set 4 and second becomes
    // set 5.
    int counter = 3;
    EXPECT_EQ(FindNodeForError(list.get(), 0, 5, nullptr, counter), second);
    EXPECT_EQ(counter, 5);
    counter = 3;
    // Set 2 lies before this list's first number, so nothing matches, yet the search still counts
    // through the whole list.
    EXPECT_EQ(FindNodeForError(list.get(), 0, 2, nullptr, counter), nullptr);
    EXPECT_EQ(counter, 5); // every set of the list counted
}

TEST_F(Positions, CaptionsAndMarkersOfFieldPositions)
{
    auto view = View();
    MtfNode* format = Node(kMtfPlainField, kMsgId, 1, "TESTMSG");
    MtfNode* standard = Node(kMtfPlainField, kMsgId, 2);
    MtfNode* version = Node(kMtfPlainField, kMsgId, 3);
    MtfNode* originator = Node(kMtfPlainField, kMsgId, 4);
    MtfNodeList msgid(With(Node(kMtfSet, kMsgId), {format, standard, version, originator}));
    // Node number 4 is the fourth ALTS field entry in sets.def, LOCKED, which comes after the
    // three alternatives for position 1.
    MtfNode* locked = Node(kMtfPlainField, kAlts, 4, "LOCK");
    MtfNodeList alts(With(Node(kMtfSet, kAlts), {Node(kMtfPlainField, kAlts, 1), locked}));

    EXPECT_EQ(view->GetFieldCaption(format), "message text format"); // position text, lowered
    EXPECT_EQ(view->GetFieldCaption(standard), "standard");          // the field's name
    // MSGID field 2 has no fname in sets.def, so it has no position text.
    EXPECT_EQ(view->GetFieldPositionText(format, view->GetFieldDefinition(kMsgId, 2)), "");

    EXPECT_TRUE(view->IsPositionMarked(format));   // message definition, '!'
    EXPECT_TRUE(view->IsPositionMarked(standard)); // message definition, '!'
    EXPECT_FALSE(view->IsPositionMarked(version)); // fixed without marker
    EXPECT_FALSE(view->IsPositionMarked(originator));
    EXPECT_TRUE(view->IsPositionMarked(locked)); // set definition, '!'
    EXPECT_FALSE(view->IsPositionMarked(alts->GetFirstChild()));
}

TEST_F(Positions, ValuesCountOnlyRealData)
{
    auto view = View();
    // The package's nodata text is "-", so a lone dash is not a value while "--" is.
    MtfNodeList marker(Node(kMtfPlainField, kAlts, 1, "-"));
    MtfNodeList dash2(Node(kMtfPlainField, kAlts, 1, "--"));
    // The value equals the fixed text that TESTMSG.msg gives this GENTEXT field, so it is not
    // counted as data.
    MtfNodeList indicator(Node(kMtfPlainField, kGentext, 1, "FIRST INDICATOR"));
    MtfNodeList text(Node(kMtfPlainField, kGentext, 2, "SOME TEXT"));
    // A set counts only if some field below it has data; here one field is empty and the other has
    // no value at all.
    MtfNodeList empty(
        With(Node(kMtfSet, kAlts), {Node(kMtfPlainField, kAlts, 1, ""), Node(kMtfPlainField, kAlts, 4)}));
    // The check descends through the segment and the set to the field holding 1BN.
    MtfNodeList filled(
        With(Node(kMtfSegment, 6), {With(Node(kMtfSet, 7), {Node(kMtfPlainField, 7, 1, "1BN")})}));

    EXPECT_FALSE(view->HasValue(nullptr));
    EXPECT_FALSE(view->HasValue(marker.get()));
    EXPECT_TRUE(view->HasValue(dash2.get()));
    EXPECT_FALSE(view->HasValue(indicator.get()));
    EXPECT_TRUE(view->HasValue(text.get()));
    EXPECT_FALSE(view->HasValue(empty.get()));
    EXPECT_TRUE(view->HasValue(filled.get()));
}

TEST_F(Positions, DatumAndUnrecognisedSetsAreFoundWhereTheyCount)
{
    auto view = View();
    auto datum = [](const char* value) {
        return With(Node(kMtfSet, kGeodatum), {Node(kMtfPlainField, kGeodatum, 1, value)});
    };
    // Only a top-level GEODATUM decides the answer. EUR gives false; WGE, W84, a datum without a
    // value, and a null tree give true. The EUR in nested sits in set 9 inside two segments, so it
    // does not make the answer false.
    MtfNodeList european(LinkList(nullptr, {Node(kMtfSet, kMsgId), datum("EUR")}));
    MtfNodeList wgs(LinkList(nullptr, {datum("WGE")}));
    MtfNodeList w84(LinkList(nullptr, {datum("W84")}));
    MtfNodeList none(LinkList(nullptr, {datum(nullptr)}));
    MtfNodeList nested(LinkList(
        nullptr, {With(Node(kMtfSegment, 6), {With(Node(kMtfSegment, 8), {[] {
                                                       MtfNode* d = Node(kMtfSet, 9);
                                                       return With(d, {Node(kMtfPlainField, 9, 1, "EUR")});
                                                   }()})})}));
    EXPECT_FALSE(view->UsesWgs84Datum(european.get()));
    EXPECT_TRUE(view->UsesWgs84Datum(wgs.get()));
    EXPECT_TRUE(view->UsesWgs84Datum(w84.get()));
    EXPECT_TRUE(view->UsesWgs84Datum(none.get()));
    EXPECT_TRUE(view->UsesWgs84Datum(nested.get()));
    EXPECT_TRUE(view->UsesWgs84Datum(nullptr));

    MtfNodeList unrecognised(
        LinkList(nullptr, {Node(kMtfSet, 1), With(Node(kMtfSegment, 6), {Node(kMtfSet, 995)})}));
    EXPECT_TRUE(view->ContainsUnrecognisedSet(unrecognised.get()));
    EXPECT_FALSE(view->ContainsUnrecognisedSet(european.get()));
}

TEST_F(Positions, IdentityAndDefinitionAnswersOfTheTestType)
{
    auto view = View();
    // The expected reference equals the three values TESTMSG.msg fixes in MSGID. 9DIGIT fixes only
    // the first MSGID field, and its reference comes back empty.
    EXPECT_EQ(view->GetTitle(), "TESTMSG"); // no description: the name
    SchemaReference ref = view->GetSchemaReference();
    EXPECT_EQ(ref.mtfid, "TESTMSG");
    EXPECT_EQ(ref.standard, "TEST");
    EXPECT_EQ(ref.version, "1");
    // 996 is declared as pseudo AMPN in TESTMSG.msg; 997 is not declared, so NARR is off.
    EXPECT_EQ(view->GetSetName(996, false), "AMPN");
    EXPECT_EQ(view->GetSetName(997, false), "NARR"); // no pseudo entry: the fixed table
    EXPECT_TRUE(view->IsAmpnEnabled());
    EXPECT_FALSE(view->IsNarrEnabled());
    EXPECT_EQ(view->GetSetLongName(8, true), "GEODETIC DATUM"); // a marker without name: the next set
    // Id 6 is a segment start and not a set, so the next defined set after 5 is UNIT at 7.
    EXPECT_EQ(view->NextDefinedSetId(5), 7);

    auto digit = EngineData::View("9DIGIT", "TEST-1");
    SchemaReference none = digit->GetSchemaReference();
    EXPECT_EQ(none.mtfid + none.standard + none.version, "");
    EXPECT_EQ(digit->GetTitle(), "DIGIT FIRST");

    FieldDefEntry entry;
    for (char letter : std::string("BLPSVXNA")) {
        entry.format = letter;
        EXPECT_EQ(MsgDefHelper::IsSpecialFieldType(&entry),
                  std::string("BLPSV").find(letter) != std::string::npos)
            << letter;
    }
    EXPECT_FALSE(MsgDefHelper::IsSpecialFieldType(nullptr));
}
