/*
 * Checks the engine's definition queries against the shipped OPGEN type. These cover message and
 * set definitions, legal values, ranges and composite fields, class definitions and legal
 * characters, ghost ranges, and error descriptions with replaceable texts. Texts and arrays the
 * engine returns as C strings are released with std::free, element by element and then the array.
 * One test replaces an error text and clears it again at its end, so later tests are not affected.
 */
#include "formsengine/Engine.h"
#include "formsengine/tests/EngineFixture.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace Forms::Engine;
using namespace Forms::Engine::Testing;

namespace {

// NOLINTNEXTLINE(cert-err58-cpp): built before main, where a failure ends the test program
const MsgId kOpgen{"OPGEN", "APP-11(C) CHANGE01", "OPGEN"};

class DefinitionsTest : public EngineFixture
{
};

// Entries 7 and 10 are the segment's "(START)" and "(END)" markers. Three fixed values marked '!'
// belong to set 3. POSIT fields 1 and 2 share position 1 because field 2 is an alternative to
// field 1.
TEST_F(DefinitionsTest, MessageAndSetDefinitionsCarryWhatCallersBranchOn)
{
    auto [def, sets] = GetDeepMsgDef(kOpgen);
    ASSERT_TRUE(def && sets);
    EXPECT_EQ(def->urn, "urn:int:nato:mtf:app-11(c):change01");
    EXPECT_EQ(def->entryCount, 13);
    EXPECT_EQ(def->Entry(7)->shortName, "(START)");
    EXPECT_EQ(def->Entry(10)->shortName, "(END)");
    EXPECT_EQ(def->Entry(4)->flags & kSetRepeatable, kSetRepeatable);
    EXPECT_EQ(def->Entry(13)->description, "COMMANDERS INTENT");
    int fixedMsgid = 0;
    for (const auto& f : def->fixedValues) {
        if (f.setNumber == 3 && f.marker == '!') {
            ++fixedMsgid;
        }
    }
    EXPECT_EQ(fixedMsgid, 3);

    const auto* posit = sets->Find("POSIT");
    ASSERT_NE(posit, nullptr);
    EXPECT_EQ(posit->Field(1)->position, 1);
    EXPECT_EQ(posit->Field(2)->position, 1); // alternative
    EXPECT_EQ(posit->Field(3)->kind, 'C');
    EXPECT_EQ(posit->positions.front().fname, "POSITION");
    EXPECT_NE(sets->Find("AMPN"), nullptr);
    EXPECT_EQ(sets->Find("AMPN")->Field(1)->kind, 'F');
    EXPECT_EQ(sets->Find("DUTY")->Field(2)->group, 1);
    // A fresh copy per call: writing picker slots never reaches other holders.
    auto [def2, sets2] = GetDeepMsgDef(kOpgen);
    EXPECT_NE(sets.Get(), sets2.Get());
}

// The first FieldId member is either the message identifier or, in read mode, the schema URN.
// Codes and descriptions are parallel lists, so index 1 of each describes the same value.
TEST_F(DefinitionsTest, FieldLookupsByClassOrKey)
{
    FieldId datum{"OPGEN", "F022", "OPGEN", "0022/001"};
    auto [codes, descriptions, third] = GetLegalFieldValues(datum);
    ASSERT_EQ(codes->size(), descriptions->size());
    EXPECT_EQ(codes->front(), "WGE");
    EXPECT_EQ(descriptions->front(), "WORLD GEODETIC SYSTEM 1984");

    // Read mode names the schema URN and the message identifier.
    FieldId duty{"urn:int:nato:mtf:app-11(c):change01", "F026", "OPGEN", ""};
    auto [dc, dd, d3] = GetLegalFieldValues(duty);
    ASSERT_EQ(dc->size(), 8u);
    EXPECT_EQ((*dc)[1], "AAWS");
    EXPECT_EQ((*dd)[1], "ANTI-AIR WARFARE STANDBY");

    auto [rc, ri, rd] = GetRangeSpec(FieldId{"OPGEN", "F037", "OPGEN", ""});
    ASSERT_EQ(rc->size(), 1u);
    EXPECT_EQ(rc->front(), "000-359");

    FieldId dtg{"OPGEN", "F016", "OPGEN", "0016/001"};
    auto comps = GetCmpFldDef(dtg);
    ASSERT_EQ(comps->components.size(), 5u);
    EXPECT_EQ(comps->components[3].fieldClass, "F006");
    // The date-time group splits into its five components, and joining the parts gives back the
    // input exactly. The no-data marker "-" stays a single part.
    auto parts = SplitField(dtg, "151800ZMAR2026");
    EXPECT_EQ(*parts, (StringList{"15", "1800", "Z", "MAR", "2026"}));
    std::string joined;
    for (const auto& p : *parts) {
        joined += p;
    }
    EXPECT_EQ(joined, "151800ZMAR2026");
    EXPECT_EQ(*SplitField(dtg, "-"), StringList{"-"});
    EXPECT_THROW(GetCmpFldDef(FieldId{"OPGEN", "NOPE", "OPGEN", "9/9"}), Exception);

    // Given a baseline, GetClsDef describes the message standard, including its no-data marker
    // '-'. Given a field class such as F037, it describes that field.
    auto cls = GetClsDef(ClassId{"APP-11(C) CHANGE01"}, LemcId{"OPGEN"});
    EXPECT_EQ(cls->standard, kStdAdatp3);
    EXPECT_EQ(cls->noDataMarker, '-');
    EXPECT_EQ(GetClsDef(ClassId{"VMF6017C"}, LemcId{"K05.1"})->type, kClassTypeBinary);
    auto field = GetClsDef(ClassId{"F037"}, LemcId{"OPGEN"});
    EXPECT_EQ(field->maxLength, 3);
    std::string chars;
    GetLegalChars(field.Get(), FieldId{"OPGEN", "F037", "OPGEN", ""}, 0, false, chars);
    EXPECT_EQ(chars, "0123456789");
    // LegalChars gives a compact range description ("0-9"), whereas GetLegalChars above lists
    // every character. The returned text must be freed.
    char* desc = LegalChars(field.Get(), FieldId{"OPGEN", "F037", "OPGEN", ""}, 0, 0);
    EXPECT_STREQ(desc, "0-9");
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): C text of the engine, freed as callers must
    std::free(desc);
}

// A message holding only MSGID (set 3) has two gaps. Position 0, before that node, takes entries 1
// to 2, and position 1, after it, takes entries 4 to 13. So a position counts the top-level nodes
// that come before the gap.
TEST_F(DefinitionsTest, GhostsOfANewAndAFullMessage)
{
    MtfNode* msgid = MtfNode::Create(kMtfSet, 3, 0, 0);
    SharedMtfNode tree(msgid);
    auto ghosts = MsgGhost(kOpgen, tree.Get());
    ASSERT_TRUE(ghosts);
    EXPECT_EQ(ghosts->position, 0);
    EXPECT_EQ(ghosts->first, 1);
    EXPECT_EQ(ghosts->last, 2);
    ASSERT_NE(ghosts->next, nullptr);
    EXPECT_EQ(ghosts->next->position, 1);
    EXPECT_EQ(ghosts->next->first, 4);
    EXPECT_EQ(ghosts->next->last, 13);

    std::string text = ReadSample("opgen-valid.txt");
    auto [errors, full, kind, code] = ParseMsg(kOpgen, 0, 0, 0, RawView(text), false, false);
    auto g = MsgGhost(kOpgen, full.Get());
    // After the second UNIT REPORT instance (top-level node 7) the repeatable segment may repeat,
    // so that gap's range starts at its own "(START)" entry 7.
    bool segmentRepeat = false;
    bool childItems = false;
    for (auto* i = g.Get(); i; i = i->next) {
        if (i->position == 7 && i->first == 7) {
            segmentRepeat = true;
        }
        if (i->children) {
            childItems = true;
        }
    }
    EXPECT_TRUE(segmentRepeat);
    EXPECT_FALSE(childItems); // both UNIT REPORT instances are complete
}

TEST_F(DefinitionsTest, ErrorDescriptionsUseReplaceableTexts)
{
    std::string text = "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471//\nGEODATUM/XYZ//\n";
    auto [errors, tree, kind, code] = ParseMsg(kOpgen, 0, 0, 0, RawView(text), false, false);
    auto list = ValidateMsg(kOpgen, kCheckAll, 0, 0, 0, tree.Get(), true, false);
    ASSERT_TRUE(list);
    auto def = GetMsgDef(kOpgen);
    char** props = nullptr;
    char* longText = GenerateErrorDesc(kOpgen, list.Get(), def.Get(), true, false, true, true, &props);
    EXPECT_STREQ(
        longText,
        "Field content is not valid in field 1 (Geodetic Datum) of set Geodetic Datum (line 2): value "
        "'XYZ' is not a legal value [format GEODETIC DATUM, length 3-3]");
    ASSERT_NE(props, nullptr);
    EXPECT_STREQ(props[3], "legal values: 4");
    for (int i = 0; i < 4; ++i) {
        // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): C text of the engine, freed as callers must
        std::free(props[i]);
    }
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): C text of the engine, freed as callers must
    std::free(props);
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): C text of the engine, freed as callers must
    std::free(longText);

    SetErrorString(1, "Inhalt ungültig");
    char* shortText = GenerateErrorDesc(kOpgen, list.Get(), def.Get(), false, true, false, false, nullptr);
    EXPECT_STREQ(shortText, "Inhalt ungültig");
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): C text of the engine, freed as callers must
    std::free(shortText);
    SetErrorString(1, nullptr);
}

} // namespace
