// The definition view of every message type of the shipped catalogue.
#include "proxy/definition/tests/DefinitionTestSupport.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace Forms::Engine;
using namespace TealProxy;
using namespace DefinitionTest;

namespace {

// One row per message type and baseline, holding what the definition view is expected to answer
// for it.
struct TypeCase
{
    // Passed to View together with baseline to open the definition.
    std::string identifier;
    std::string baseline;
    std::string standard;
    std::string title;
    // The set number of MSGID. It is -1 for the VMF row, whose keys hold no MSGID set.
    int msgIdNumber;
    // The identifier, standard and version expected from GetSchemaReference and in MSGID's first
    // three fields. All three are empty for the VMF row.
    SchemaReference schema;
    std::vector<std::string> keys;        // set keys by number, from 1
    // The top-level sets of BuildNewTree(false), in order.
    std::vector<std::string> newTreeSets; // keys of the sets a new message holds
    // Maps a general-text set number to its display section name.
    std::map<int, std::string> generalTextNames;
    // Set numbers that must report IsGroupCapableSet true; notGroupCapable lists those that must
    // report false, including the pseudo set 996 for OPGEN.
    std::vector<int> groupCapable;
    std::vector<int> notGroupCapable;
};

// Built once on first use and shared by every test. GENADMIN appears under two baselines, so the
// same identifier is checked against each baseline's definition.
const std::vector<TypeCase>& Types()
{
    static const std::vector<TypeCase> types = {
        {"OPGEN",
         "APP-11(C) CHANGE01",
         "ADATP3",
         "OPERATIONAL GENERAL MATTERS",
         3,
         {"OPGEN", "APP-11(C)", "CHANGE01"},
         {"EXER", "OPER", "MSGID", "REF", "GEODATUM", "GENTEXT", "(START)", "UNIT", "POSIT", "(END)",
          "TASKORG", "DUTY", "GENTEXT"},
         {"MSGID"},
         {{6, "Situation"}, {13, "Commanders Intent"}},
         {4, 11, 12},
         {3, 5, 7, 996}},
        {"OPTASK COMMS",
         "APP-11(C) CHANGE01",
         "ADATP3",
         "COMMUNICATIONS TASKING",
         3,
         {"OPTASK COMMS", "APP-11(C)", "CHANGE01"},
         {"EXER", "OPER", "MSGID", "COMPLAN", "FREQPLAN", "CCTPRI", "AJCOLID", "AJLINEID", "GENTEXT",
          "CCTASGN", "CCTLIST"},
         {"MSGID", "COMPLAN", "FREQPLAN"},
         {{9, "Communications Instructions"}},
         {4, 5, 6, 7, 8, 10, 11},
         {1, 3}},
        {"OPTASK EW",
         "APP-11(C) CHANGE01",
         "ADATP3",
         "ELECTRONIC WARFARE TASKING",
         3,
         {"OPTASK EW", "APP-11(C)", "CHANGE01"},
         {"EXER", "OPER", "MSGID", "EMCONFM", "EMCONPL", "GENTEXT", "EMCONEX"},
         {"MSGID", "EMCONPL"},
         {{6, "Ew Instructions"}},
         {4, 5, 7},
         {3, 6}},
        {"GENADMIN",
         "APP-11(C) CHANGE01",
         "ADATP3",
         "GENERAL ADMINISTRATIVE MESSAGE",
         3,
         {"GENADMIN", "APP-11(C)", "CHANGE01"},
         {"EXER", "OPER", "MSGID", "REF", "SUBJ", "GENTEXT", "POC"},
         {"MSGID", "SUBJ"},
         {{6, "Admin Details"}},
         {4},
         {5, 7}},
        {"GENADMIN",
         "APP-11(D) 1",
         "ADATP3",
         "GENERAL ADMINISTRATIVE MESSAGE",
         3,
         {"GENADMIN", "APP-11(D)", "1"},
         {"EXER", "OPER", "MSGID", "REF", "SUBJ", "GENTEXT", "POC"},
         {"MSGID", "SUBJ"},
         {{6, "Admin Details"}},
         {4},
         {5, 7}},
        {"K05.1",
         "VMF6017C",
         "VMF",
         "POSITION REPORT",
         -1,
         {"", "", ""},
         {"UNITID", "LOCATION", "OBSTIME", "REMARK"},
         {"UNITID", "LOCATION"},
         {},
         {4},
         {1, 2, 3}},
    };
    return types;
}

// Follows only next links from first, never children, and maps each node's set number to its key.
// A segment therefore adds its own key, not those of its sets.
std::vector<std::string> TopLevelKeys(MsgDefHelper& view, const MtfNode* first)
{
    std::vector<std::string> keys;
    for (const MtfNode* n = first; n; n = n->next) {
        keys.push_back(view.GetSetKey(n->GetSetNumber()));
    }
    return keys;
}

} // namespace

class ShippedCatalogue : public EngineData
{
};

// Runs every row of Types() through the number, name and definition lookups, then checks the shape
// of a new message built from it.
TEST_F(ShippedCatalogue, EveryTypeAnswersNumberingNamesStandardAndPrescribedValues)
{
    for (const auto& t : Types()) {
        // Each failure report names the row it came from.
        SCOPED_TRACE(t.identifier + " / " + t.baseline);
        auto view = View(t.identifier, t.baseline);
        EXPECT_EQ(view->GetStandardName(), t.standard);
        EXPECT_EQ(view->IsVmf(), t.standard == "VMF");
        EXPECT_EQ(view->GetTitle(), t.title);
        EXPECT_EQ(view->GetNoDataMarker(), '-');
        EXPECT_EQ(view->GetMsgIdSetNumber(), t.msgIdNumber);
        SchemaReference ref = view->GetSchemaReference();
        EXPECT_EQ(ref.mtfid, t.schema.mtfid);
        EXPECT_EQ(ref.standard, t.schema.standard);
        EXPECT_EQ(ref.version, t.schema.version);
        // Set numbers start at 1: keys[i] is set i + 1.
        for (std::size_t i = 0; i < t.keys.size(); ++i) {
            int n = static_cast<int>(i) + 1;
            EXPECT_EQ(view->GetSetKey(n), t.keys[i]) << n;
            EXPECT_EQ(view->GetSetName(n, false), t.keys[i]) << n;
            // Keys in brackets, such as "(START)" as set 7 of OPGEN, are markers with no
            // definition. Every other set's lookup by number must return the same definition as
            // its lookup by key.
            bool marker = t.keys[i][0] == '(';
            EXPECT_EQ(view->GetSetDefinitionById(n), marker ? nullptr : view->FindSetDefinition(t.keys[i]))
                << n;
            EXPECT_EQ(view->GetSetDefinitionById(n) != nullptr, !marker) << n;
        }
        // One past the last set: OPGEN has 13 keys, so set 14 has an empty key and no definition,
        // and NextDefinedSetId(13) answers 14.
        int past = static_cast<int>(t.keys.size()) + 1;
        EXPECT_EQ(view->GetSetKey(past), "");
        EXPECT_EQ(view->GetSetDefinitionById(past), nullptr);
        EXPECT_EQ(view->NextDefinedSetId(past - 1), past);
        // 994 is a set of no row and is named "unknown".
        EXPECT_EQ(view->GetSetName(994, false), "unknown");
        for (const auto& [n, name] : t.generalTextNames) {
            EXPECT_EQ(view->DisplaySectionName(n, nullptr), name) << n;
            EXPECT_EQ(view->SectionNames().NameForId(n), name) << n;
        }
        for (int n : t.groupCapable) {
            EXPECT_TRUE(view->IsGroupCapableSet(n)) << n;
        }
        for (int n : t.notGroupCapable) {
            EXPECT_FALSE(view->IsGroupCapableSet(n)) << n;
        }

        MtfNodeList tree = view->BuildNewTree(false);
        EXPECT_EQ(TopLevelKeys(*view, tree.get()), t.newTreeSets);
        for (const MtfNode* set = tree.get(); set; set = set->next) {
            const SET_DEFINITION_T* def = view->GetSetDefinitionById(set->GetSetNumber());
            // An ASSERT here ends the whole test body, so the remaining rows are skipped.
            ASSERT_NE(def, nullptr);
            // One child per position outside groups, one per group.
            std::set<int> expected;
            for (const auto& field : def->fields) {
                // Grouped fields are keyed by their negated group number, so they cannot clash
                // with a position. Alternatives share a position, so they count once: positions 1
                // and 2 plus two fields of group 1 give {1, 2, -1}, which is three children.
                expected.insert(field.group != 0 ? -field.group : field.position);
            }
            int found = 0;
            for (const MtfNode* f = set->GetFirstChild(); f; f = f->next) {
                ++found;
            }
            EXPECT_EQ(found, static_cast<int>(expected.size())) << def->key;
            if (def->key == "MSGID") {
                // The prescribed identification is filled in.
                const MtfNode* f1 = set->GetFirstChild();
                // An ASSERT leaves the whole test, not just this row.
                ASSERT_NE(f1->GetText(), nullptr);
                EXPECT_EQ(std::string(f1->GetText()), t.schema.mtfid);
                EXPECT_EQ(std::string(f1->next->GetText()), t.schema.standard);
                EXPECT_EQ(std::string(f1->next->next->GetText()), t.schema.version);
            }
        }
    }
}

TEST_F(ShippedCatalogue, PseudoSetsAndNamesFallBackAsTheDefinitionAllows)
{
    auto view = View("OPGEN", "APP-11(C) CHANGE01");
    // With the long-name flag set, 996 answers "AMPLIFICATION" and set 3 its long name. 995
    // answers "UNRECOG" even without it.
    EXPECT_EQ(view->GetSetName(995, false), "UNRECOG");
    EXPECT_EQ(view->GetSetName(996, true), "AMPLIFICATION");
    EXPECT_EQ(view->GetSetName(3, true), "MESSAGE IDENTIFICATION");
    EXPECT_EQ(view->GetSetLongName(7, true), "UNIT REPORT");
    // A set number beyond the definition has an empty long name.
    EXPECT_EQ(view->GetSetLongName(99, true), "");
    EXPECT_TRUE(view->IsAmpnEnabled());
    EXPECT_TRUE(view->IsNarrEnabled());
    EXPECT_EQ(view->GetRemarksSetting(), 1);
    EXPECT_FALSE(view->IsRightToLeft());
    // Of the numbers tried, 995 and 998 are pseudo sets and 994 and 999 are not.
    EXPECT_TRUE(IsPseudoSetId(995) && IsPseudoSetId(998) && !IsPseudoSetId(994) && !IsPseudoSetId(999));
    // Only 995 of the pseudo sets tried counts as unrecognised.
    EXPECT_TRUE(IsUnrecognisedSetId(995) && !IsUnrecognisedSetId(996));
}

TEST_F(ShippedCatalogue, LegalCharactersComeFromTheFieldFormatAndAreCachedByKey)
{
    auto view = View("OPGEN", "APP-11(C) CHANGE01");
    EXPECT_EQ(view->GetLegalChars("0005/001", "F005", 'A', 0), "0123456789");
    // The F004 designator accepts upper-case letters and space but no lower case.
    std::string designator = view->GetLegalChars("0004/002", "F004", 'A', 0);
    EXPECT_NE(designator.find('A'), std::string::npos);
    EXPECT_NE(designator.find(' '), std::string::npos);
    EXPECT_EQ(designator.find('a'), std::string::npos);
    // Free text takes every printable character.
    EXPECT_NE(view->GetLegalChars("0013/001", "F013", 'F', 0).find('a'), std::string::npos);
    // Keyed by the field key alone: a second call with another class answers from the cache.
    EXPECT_EQ(view->GetLegalChars("0005/001", "F004", 'A', 0), "0123456789");

    auto vmf = View("K05.1", "VMF6017C");
    // The VMF definition answers the same digits for its own numeric field.
    EXPECT_EQ(vmf->GetLegalChars("1001/001", "V001", 'A', 0), "0123456789");
}

TEST_F(ShippedCatalogue, ClassDefinitionsAreFetchedOnceAndShared)
{
    auto view = View("OPGEN", "APP-11(C) CHANGE01");
    ClassDefHolder first = view->GetClassDefinition("APP-11(C) CHANGE01", "OPGEN");
    ClassDefHolder second = view->GetClassDefinition("APP-11(C) CHANGE01", "OPGEN");
    ASSERT_TRUE(first);
    // Both holders share one definition, so only one fetch is made.
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(first->standard, kStdAdatp3);
}

TEST_F(ShippedCatalogue, NewSetsFollowTheDefinitionWithFixedValuesFilledIn)
{
    auto view = View("OPTASK COMMS", "APP-11(C) CHANGE01");
    MtfNodeList msgid = view->NewSetInstance(3, true, nullptr);
    ASSERT_TRUE(msgid);
    EXPECT_EQ(msgid->GetType(), kMtfSet);
    EXPECT_FALSE(msgid->extraFlag);
    const MtfNode* f1 = msgid->GetFirstChild();
    ASSERT_NE(f1, nullptr);
    EXPECT_STREQ(f1->GetText(), "OPTASK COMMS");
    EXPECT_STREQ(f1->next->GetText(), "APP-11(C)");
    // The fields after the prescribed ones stay without text.
    EXPECT_EQ(f1->next->next->next->GetText(), nullptr);
    EXPECT_TRUE(f1->flags & MtfNode::kFlag0);
    EXPECT_TRUE(f1->flags & MtfNode::kCreatedMark);

    // COMPLAN: field, field, group {field}.
    MtfNodeList complan = view->NewSetInstance(4, false, nullptr);
    std::vector<int> types;
    for (const MtfNode* c = complan->GetFirstChild(); c; c = c->next) {
        types.push_back(c->GetType());
    }
    EXPECT_EQ(types, (std::vector<int>{kMtfPlainField, kMtfPlainField, kMtfFieldGroup}));
    EXPECT_EQ(complan->GetFirstChild()->next->next->GetFirstChild()->GetFieldNumber(), 3);

    // OPTASK COMMS has 11 sets, so 40 gives no set.
    EXPECT_EQ(view->NewSetInstance(40, false, nullptr), nullptr);
}

TEST_F(ShippedCatalogue, CompositeFieldsAreExpandedOnlyInVmf)
{
    auto vmf = View("K05.1", "VMF6017C");
    MtfNodeList obstime = vmf->NewSetInstance(3, false, nullptr);
    const MtfNode* composite = obstime->GetFirstChild();
    ASSERT_EQ(composite->GetType(), kMtfComposite);
    int subfields = 0;
    for (const MtfNode* c = composite->GetFirstChild(); c; c = c->next) {
        EXPECT_EQ(c->GetType(), kMtfSubfield);
        // The subfields are numbered from 1 in order, and there are three of them.
        EXPECT_EQ(c->GetComponentNumber(), ++subfields);
    }
    EXPECT_EQ(subfields, 3);

    auto opgen = View("OPGEN", "APP-11(C) CHANGE01");
    MtfNodeList ref = opgen->NewSetInstance(4, false, nullptr);
    // Outside VMF, REF's fourth child stays a single text field.
    const MtfNode* dtg = ref->GetFirstChild()->next->next->next;
    EXPECT_EQ(dtg->GetType(), kMtfField);
    EXPECT_EQ(opgen->ExpandCompositeField(ref->GetFirstChild()), nullptr); // type 7

    MtfNodeList single = MsgDefHelper::NewFieldNode(4, 4, false);
    single->SetText("141200ZDEC2026");
    // The text is split into parts of the field's format: "141200ZDEC2026" becomes 14, 1200, Z,
    // DEC and 2026.
    MtfNodeList expanded = opgen->ExpandCompositeField(single.get());
    ASSERT_TRUE(expanded);
    std::vector<std::string> parts;
    for (const MtfNode* c = expanded->GetFirstChild(); c; c = c->next) {
        parts.emplace_back(c->GetText() ? c->GetText() : "");
    }
    EXPECT_EQ(parts, (std::vector<std::string>{"14", "1200", "Z", "DEC", "2026"}));
}

TEST_F(ShippedCatalogue, InstantiatingEverythingCreatesSegmentsWithTheirSets)
{
    auto view = View("OPGEN", "APP-11(C) CHANGE01");
    MtfNodeList tree = view->BuildNewTree(true);
    std::vector<int> top;
    const MtfNode* segment = nullptr;
    for (const MtfNode* n = tree.get(); n; n = n->next) {
        top.push_back(n->GetSetNumber());
        if (n->GetType() == kMtfSegment) {
            segment = n;
        }
    }
    // Sets 8 and 9 are missing from the top level because they sit inside the segment. The "(END)"
    // marker, 10, gets no node.
    EXPECT_EQ(top, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 11, 12, 13}));
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->GetFirstChild()->GetSetNumber(), 8);
    EXPECT_EQ(segment->GetFirstChild()->next->GetSetNumber(), 9);
    EXPECT_EQ(segment->GetFirstChild()->parent, segment);
    // The general-text sets carry their indicators.
    EXPECT_STREQ(CollectNodesWithDefinitionId(tree.get(), 13, 0)->GetFirstChild()->GetText(),
                 "COMMANDERS INTENT");
}
