/*
 * Checks that ParseTreeExpand turns an opened ProxyDocument's parse tree into JSON as each
 * TreeExpandOptions setting asks. The fixture opens message text through
 * ProxyDocument::OpenWithDefaults, and Expand builds an MtfTree over the root so that the
 * ParseTreeExpand constructor can fill a fresh JSON object. A small hand-written OPGEN is checked
 * as outlines of nodes and ghosts. Whole sample messages are checked against golden files after
 * their node ids are renumbered. Two cross-checks follow: the summarising walk against the full
 * "custom" walk, and JSON written straight into a string against the text of the JSON value built
 * for the same options.
 */
#include "proxy/tree/ParseTreeExpand.h"

#include "proxy/document/ProxyDocument.h"
#include "proxy/document/tests/DocumentTestFixture.h"
#include "tests/support/FileText.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace TealProxy {
namespace {

using namespace Forms::Engine;

// Node ids carry process-wide serials: each distinct id becomes its kind and its place of first
// appearance, so that equal trees give equal texts.
class IdNormaliser
{
public:
    // Rebuilds the value recursively. Strings and object keys go through Map, arrays and objects
    // are copied member by member, and numbers, booleans and null come back unchanged.
    JsonUtil::Value Normalise(const JsonUtil::Value& value)
    {
        if (value.is_string()) {
            return Map(value.get<std::string>());
        }
        if (value.is_array()) {
            JsonUtil::Value out = JsonUtil::Value::array();
            for (const auto& item : value) {
                out.push_back(Normalise(item));
            }
            return out;
        }
        if (value.is_object()) {
            JsonUtil::Value out = JsonUtil::Value::object();
            for (const auto& item : value.items()) {
                // Keys are mapped as well as values, because an id can be a key, as in the "names"
                // objects keyed by NodeIdText.
                out[Map(item.key())] = Normalise(item.value());
            }
            return out;
        }
        return value;
    }

private:
    std::string Map(const std::string& text)
    {
        // A string counts as an id only if it is one of the four prefixes followed by at least
        // eight upper-case hex digits. Every other string passes through untouched. The regex is
        // static, so it is compiled once.
        static const std::regex id("^(SEG|SET|FGR|FLD)[0-9A-F]{8,}$");
        if (!std::regex_match(text, id)) {
            return text;
        }
        // The empty placeholder is filled only when the id is new, so a repeated id keeps its
        // first label. The number is the map size after insertion and is shared by all prefixes: a
        // first SET id becomes "SET#1", and a FLD id seen next becomes "FLD#2".
        auto [it, added] = ids_.emplace(text, "");
        if (added) {
            it->second = text.substr(0, 3) + "#" + std::to_string(ids_.size());
        }
        return it->second;
    }
    std::map<std::string, std::string> ids_;
};

// A fresh normaliser is made for each value, so numbering restarts at 1 for every tree. The
// indented dump gives golden files that differ line by line.
std::string Normalised(const JsonUtil::Value& value)
{
    IdNormaliser normaliser;
    return normaliser.Normalise(value).dump(1);
}

// A shipped sample message and the template it is opened with.
struct Sample
{
    // Sample file name, read through Testing::ReadSample.
    const char* file;
    // Template identifier and baseline, passed together to the fixture's Entry to choose the
    // template.
    const char* identifier;
    const char* baseline;
};

class TreeExpand : public Testing::DocumentFixture
{
protected:
    std::unique_ptr<ProxyDocument> OpenSample(const Sample& sample)
    {
        return OpenDocument(Entry(sample.identifier, sample.baseline), Testing::ReadSample(sample.file));
    }
    std::unique_ptr<ProxyDocument> OpenDocument(TemplateEntryHolder entry, const std::string& text)
    {
        FormsMetaDataMessage message;
        message.SetText(text);
        // The document is handed the fixture's variables_ by address, so it must not outlive the
        // fixture.
        auto document = std::make_unique<ProxyDocument>(std::move(entry), message, &variables_, false, false);
        std::string result;
        // On failure, result receives the open's message. It is printed only when no root was
        // built.
        document->OpenWithDefaults(result, false, false, false, {}, {}, 0, false);
        EXPECT_TRUE(document->Root()) << result;
        return document;
    }
    // The ParseTreeExpand constructor does the whole walk and writes into result, so the object
    // itself is thrown away. Result starts as an empty object, and the walk adds top-level members
    // such as "message", "sets" or "ghosts".
    static JsonUtil::Value Expand(ProxyDocument& document, const TreeExpandOptions& options)
    {
        JsonUtil::Value result = JsonUtil::Value::object();
        MtfTree tree(document.Root());
        ParseTreeExpand expand(document, tree, result, options);
        return result;
    }
};

// MSGID, GEODATUM, segment 7 {UNIT 8, POSIT 9, NARR 997}, DUTY 12 {field, group, group}.
const char* const kSmallOpgen = "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471//\n"
                                "GEODATUM/WGE//\n"
                                "UNIT/FFG HALCYON/FFG//\n"
                                "POSIT/5412N00315W/171200ZMAR2026//\n"
                                "NARR/SOME TEXT//\n"
                                "DUTY/FFG HALCYON/AAW/ASWS//\n";

// Texts of "t"/"pn" of the objects of an array, with "*" marking ghosts (objects without "id").
std::string Outline(const JsonUtil::Value& array)
{
    // For example, a node of set 3 gives "SET3", a ghost of set 4 gives "SET4*", and a segment
    // with two child sets gives "SEG7(SET8 SET9)". Entries are separated by single spaces.
    std::string out;
    for (const auto& object : array) {
        if (!out.empty()) {
            out += " ";
        }
        out += object["t"].get<std::string>() + std::to_string(object["pn"].get<int>());
        if (!object.contains("id")) {
            out += "*";
        }
        // Only a segment's children are outlined, so the fields inside sets never show. A ghost
        // segment with children is outlined as well.
        if (object.contains("children") && object["t"] == "SEG") {
            out += "(" + Outline(object["children"]) + ")";
        }
    }
    return out;
}

// Names come in the order items() yields them. The tests compare them with insertion order, so
// they also check the order in which members are written.
std::vector<std::string> Keys(const JsonUtil::Value& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

class SmallTree : public TreeExpand
{
protected:
    void SetUp() override
    {
        TreeExpand::SetUp();
        // Nodes are linked only for sets that are present, so following next from the root gives
        // MSGID, GEODATUM, the segment and DUTY, with no ghosts between them.
        document_ = OpenDocument(Opgen(), kSmallOpgen);
        msgid_ = document_->Root();
        geodatum_ = msgid_->next;
        segment_ = geodatum_->next;
        duty_ = segment_->next;
        // This stops the tests before they use the saved pointers if the tree is not shaped as
        // expected.
        ASSERT_EQ(duty_->GetSetNumber(), 12);
    }
    void TearDown() override
    {
        // The document is destroyed before the base teardown, because it was given the fixture's
        // variables_.
        document_.reset();
        TreeExpand::TearDown();
    }

    std::unique_ptr<ProxyDocument> document_;
    MtfNode* msgid_ = nullptr;
    MtfNode* geodatum_ = nullptr;
    MtfNode* segment_ = nullptr;
    MtfNode* duty_ = nullptr;
};

TEST_F(SmallTree, WholeMessageListsSetsAndGhostsInPlace)
{
    const JsonUtil::Value result = Expand(*document_, {});
    EXPECT_EQ(Keys(result), std::vector<std::string>{"message"});
    // Ghosts sit in set-number order between the four nodes. The present segment 7 is followed by
    // a ghost segment 7 holding ghost sets 8 and 9.
    EXPECT_EQ(Outline(result["message"]),
              "SET1* SET2* SET3 SET4* SET5 SET6* SEG7 SEG7*(SET8* SET9*) SET11* SET12 SET12* SET13*");
    // Entry 6 is the present segment. Without recurse it carries a "sets" count instead of
    // children; 3 here for UNIT, POSIT and NARR.
    const JsonUtil::Value& segment = result["message"][6];
    EXPECT_EQ(Keys(segment), (std::vector<std::string>{"t", "pn", "id", "sets", "commented"}));
    EXPECT_EQ(segment["sets"], 3);
    // Entry 5 is the ghost of set 6, which carries a "replacementName".
    EXPECT_EQ(result["message"][5]["replacementName"], "Situation");
}

TEST_F(SmallTree, RecurseShowsSegmentsWithTheirChildren)
{
    TreeExpandOptions options;
    options.recurse = true;
    options.withLists = true;
    const JsonUtil::Value result = Expand(*document_, options);
    // withLists puts "sets" and "fields" ahead of "message".
    EXPECT_EQ(Keys(result), (std::vector<std::string>{"sets", "fields", "message"}));
    // With recurse, the present segment shows its own sets, NARR included as SET997, while the
    // ghost segment keeps only ghost sets.
    EXPECT_EQ(Outline(result["message"]), "SET1* SET2* SET3 SET4* SET5 SET6* SEG7(SET8 SET9 SET997) "
                                          "SEG7*(SET8* SET9*) SET11* SET12 SET12* SET13*");
    // Once a segment's children are listed, its "sets" summary is left out.
    EXPECT_FALSE(result["message"][6].contains("sets"));
}

TEST_F(SmallTree, ExcludedGhostsLeaveOnlyNodes)
{
    TreeExpandOptions options;
    options.excludeGhosts = true;
    // Only the four present top-level nodes remain.
    EXPECT_EQ(Outline(Expand(*document_, options)["message"]), "SET3 SET5 SEG7 SET12");

    // Markers of the anchor's children are not ghosts: they stay.
    options.anchorOnly = true;
    options.node = segment_;
    const JsonUtil::Value result = Expand(*document_, options);
    // With anchorOnly nothing is placed in "message", and the anchor's children go to "ghosts"
    // instead.
    EXPECT_TRUE(result["message"].empty());
    EXPECT_EQ(Outline(result["ghosts"]), "SET8 SET9 SET997");
}

TEST_F(SmallTree, EmptyElementsAreLeftOutButKeepTheirGhostPlaces)
{
    // A field holding "-" is empty, so GEODATUM (set 5) becomes an empty element.
    geodatum_->firstChild->SetText("-");
    TreeExpandOptions options;
    options.excludeEmptyElements = true;
    // SET5 disappears completely: not even a ghost takes its place. The ghosts SET4* and SET6*
    // around it stay.
    EXPECT_EQ(Outline(Expand(*document_, options)["message"]),
              "SET1* SET2* SET3 SET4* SET6* SEG7 SEG7*(SET8* SET9*) SET11* SET12 SET12* SET13*");
}

TEST_F(SmallTree, FieldKindsAndComponents)
{
    // GEODATUM's field becomes a composite of two sub-fields; MSGID's first field a type 6 field.
    MtfNode* field = geodatum_->firstChild;
    // The text is cleared before retyping, so the composite's values come only from its two
    // sub-fields. Their component numbers 1 and 2 come back as "can".
    field->SetText(nullptr);
    field->SetType(kMtfComposite);
    Testing::AppendNode(field, kMtfSubfield, 5, 1, 1, "W");
    Testing::AppendNode(field, kMtfSubfield, 5, 1, 2, "GE");
    // MSGID's first field is retyped, so its keys can be compared with the unchanged second field.
    msgid_->firstChild->SetType(kMtfField);

    TreeExpandOptions options;
    options.node = geodatum_;
    // With includeNode the focus set itself is the single "message" entry, and its fields are
    // under "children".
    options.includeNode = true;
    const JsonUtil::Value result = Expand(*document_, options);
    ASSERT_EQ(result["message"].size(), 1U);
    const JsonUtil::Value& composite = result["message"][0]["children"][0];
    EXPECT_EQ(Keys(composite), (std::vector<std::string>{"t", "pn", "an", "exp", "id", "children"}));
    EXPECT_EQ(composite["children"][0]["can"], 1);
    EXPECT_EQ(composite["children"][1]["can"], 2);
    EXPECT_EQ(composite["children"][1]["v"], "GE");
    // The composite carries "exp" but its sub-fields do not.
    EXPECT_FALSE(composite["children"][1].contains("exp"));

    options.node = msgid_;
    const JsonUtil::Value msgid = Expand(*document_, options)["message"][0]["children"];
    // After the retype, the first MSGID field has "exp" and the second does not. Otherwise their
    // keys are the same.
    EXPECT_EQ(Keys(msgid[0]), (std::vector<std::string>{"t", "pn", "an", "exp", "id", "v"}));
    EXPECT_EQ(Keys(msgid[1]), (std::vector<std::string>{"t", "pn", "an", "id", "v"}));
}

TEST_F(SmallTree, FocusSetWithOrWithoutItself)
{
    TreeExpandOptions options;
    options.node = duty_;
    options.includeNode = true;
    options.withLists = true;
    JsonUtil::Value result = Expand(*document_, options);
    // Only with includeNode does the reply gain "ghosts": the focus's top-level siblings as
    // markers, with ghosts between them. "SET12" without a star is the focus itself.
    EXPECT_EQ(Keys(result), (std::vector<std::string>{"sets", "fields", "message", "ghosts"}));
    EXPECT_EQ(Outline(result["message"]), "SET12");
    // The focus's siblings as markers, the ghosts between them.
    EXPECT_EQ(Outline(result["ghosts"]),
              "SET1* SET2* SET3 SET4* SET5 SET6* SEG7 SEG7*(SET8* SET9*) SET11* SET12 SET12* SET13*");

    options.includeNode = false;
    // Without includeNode, the focus's content becomes the message and no "ghosts" member is
    // written.
    result = Expand(*document_, options);
    EXPECT_EQ(Keys(result), (std::vector<std::string>{"sets", "fields", "message"}));
    EXPECT_EQ(result["message"].size(), 3U); // the field and the two groups
    EXPECT_EQ(result["message"][0]["t"], "FLD");
}

TEST_F(SmallTree, FollowingGroupsAreIncludedOnRequest)
{
    // DUTY is laid out as a field followed by two groups, so the group after the first child is
    // the first of those two.
    MtfNode* firstGroup = duty_->firstChild->next;
    ASSERT_EQ(firstGroup->GetType(), kMtfFieldGroup);
    ASSERT_NE(firstGroup->next, nullptr);
    TreeExpandOptions options;
    options.node = firstGroup;
    options.includeNode = true;
    options.recurse = true;
    // Without includeFollowing only the focus group comes back.
    EXPECT_EQ(Expand(*document_, options)["message"].size(), 1U);
    options.includeFollowing = true;
    const JsonUtil::Value result = Expand(*document_, options);
    ASSERT_EQ(result["message"].size(), 2U);
    // The second entry is the next group, whose value is "ASWS", the last DUTY value in the text.
    EXPECT_EQ(result["message"][1]["children"][0]["v"], "ASWS");
}

TEST_F(SmallTree, AnchorOnlyFillsGhostsWithTheAnchorsChildren)
{
    TreeExpandOptions options;
    // A null node anchors at the top level, so every top-level element, present or ghost, comes
    // back in "ghosts".
    options.node = nullptr;
    options.anchorOnly = true;
    JsonUtil::Value result = Expand(*document_, options);
    EXPECT_TRUE(result["message"].empty());
    EXPECT_EQ(Outline(result["ghosts"]),
              "SET1* SET2* SET3 SET4* SET5 SET6* SEG7 SEG7*(SET8* SET9*) SET11* SET12 SET12* SET13*");

    options.node = segment_;
    result = Expand(*document_, options);
    EXPECT_TRUE(result["message"].empty());
    // Anchored at the segment, "ghosts" holds its three present sets as markers, with no stars.
    EXPECT_EQ(Outline(result["ghosts"]), "SET8 SET9 SET997");
}

TEST_F(SmallTree, NamesListTheFocusFieldsSetsInnermostFirst)
{
    // Custom names for set numbers 7 and 8. "%1v" takes a value from the named set.
    document_->SectionNames().SetCustomName(7, "UNIT REPORTS", nullptr);
    document_->SectionNames().SetCustomName(8, "UNIT %1v", nullptr);
    MtfNode* unit = segment_->firstChild;
    TreeExpandOptions options;
    // The focus is the UNIT set's first field, so the names cover both the UNIT set and the
    // segment around it.
    options.node = unit->firstChild;
    options.includeNode = true;
    const JsonUtil::Value result = Expand(*document_, options);
    // "names" is written after "message".
    EXPECT_EQ(Keys(result), (std::vector<std::string>{"message", "names"}));
    ASSERT_EQ(result["names"].size(), 2U);
    // Each name is an object keyed by the node's id text. "%1v" gives the UNIT set's first value,
    // "FFG HALCYON", as "Ffg Halcyon".
    EXPECT_EQ(result["names"][0][NodeIdText(unit)], "UNIT Ffg Halcyon");
    EXPECT_EQ(result["names"][1][NodeIdText(segment_)], "UNIT REPORTS");
    // The focus field alone is the message. Its pn is the set number, 8.
    EXPECT_EQ(Outline(result["message"]), "FLD8");
}

TEST_F(SmallTree, SameTreeGivesTheSameJson)
{
    const std::string first = Expand(*document_, {}).dump();
    // Two walks of one document must give byte-equal text, so nothing in a walk, such as an id
    // text, changes between calls.
    EXPECT_EQ(Expand(*document_, {}).dump(), first);
}

// Golden trees of two message types: one with segments and repeated groups, one VMF message.
class GoldenTrees : public TreeExpand
{
protected:
    void Check(TemplateEntryHolder entry, const std::string& sample, const std::string& golden,
               const TreeExpandOptions& options)
    {
        auto document = OpenDocument(std::move(entry), Testing::ReadSample(sample));
        // Renumbering the ids makes the output depend only on the tree's shape and values. The
        // added "\n" matches the golden file's last line end.
        const std::string actual = Normalised(Expand(*document, options)) + "\n";
        const std::string path = std::string(TEAL_SOURCE_DIR) + "/proxy/tree/tests/golden/" + golden;
        // With TEAL_UPDATE_GOLDEN set, the golden file is rewritten with the actual output first,
        // so the comparison that follows passes. Binary mode keeps "\n" as written.
        if (std::getenv("TEAL_UPDATE_GOLDEN")) {
            std::ofstream(path, std::ios::binary) << actual;
        }
        EXPECT_EQ(actual, TestSupport::ReadFile(path)) << path;
    }
};

TEST_F(GoldenTrees, OpgenWholeMessage)
{
    Check(Opgen(), "opgen-valid.txt", "opgen-valid.json", {});
}

TEST_F(GoldenTrees, OpgenRecursed)
{
    TreeExpandOptions options;
    options.recurse = true;
    options.withLists = true;
    Check(Opgen(), "opgen-valid.txt", "opgen-valid-recurse.json", options);
}

TEST_F(GoldenTrees, VmfPositionReport)
{
    TreeExpandOptions options;
    options.recurse = true;
    // Recursed without withLists, so this golden file has no "sets" or "fields" lists.
    Check(K051(), "k05.1-valid.txt", "k05.1-valid.json", options);
}

TEST_F(GoldenTrees, VmfPositionReportFromItsXmlForm)
{
    TreeExpandOptions options;
    options.recurse = true;
    // The XML form must give the very same JSON as the text form, so both tests share one golden
    // file.
    Check(K051(), "k05.1-valid.xml", "k05.1-valid.json", options);
}

// Each entry is a sample file, its template identifier and its baseline.
const Sample kShippedSamples[] = {
    {"opgen-valid.txt", "OPGEN", "APP-11(C) CHANGE01"},
    {"opgen-descriptors.txt", "OPGEN", "APP-11(C) CHANGE01"},
    {"optask-comms-valid.txt", "OPTASK COMMS", "APP-11(C) CHANGE01"},
    {"optask-ew-valid.txt", "OPTASK EW", "APP-11(C) CHANGE01"},
    {"genadmin-d-valid.txt", "GENADMIN", "APP-11(D) 1"},
    {"k05.1-valid.txt", "K05.1", "VMF6017C"},
    {"k05.1-valid.xml", "K05.1", "VMF6017C"},
};

// Messages with segments (repeated, commented), columnar sets and field groups, one of each kind.
const Sample kWriterSamples[] = {
    {"opgen-valid.txt", "OPGEN", "APP-11(C) CHANGE01"},
    {"opgen-descriptors.txt", "OPGEN", "APP-11(C) CHANGE01"},
    {"sitrep-valid.txt", "SITREP", "APP-11(C) CHANGE01"},
    {"optask-comms-table.txt", "OPTASK COMMS", "APP-11(C) CHANGE01"},
    {"optask-comms-groups.txt", "OPTASK COMMS", "APP-11(C) CHANGE01"},
    {"optask-ew-groups.txt", "OPTASK EW", "APP-11(C) CHANGE01"},
    {"genadmin-poc.txt", "GENADMIN", "APP-11(C) CHANGE01"},
    {"k05.1-valid.txt", "K05.1", "VMF6017C"},
};

TEST_F(TreeExpand, EveryShippedSampleRenders)
{
    for (const Sample& sample : kShippedSamples) {
        auto document = OpenSample(sample);
        TreeExpandOptions options;
        options.recurse = true;
        const JsonUtil::Value result = Expand(*document, options);
        // Only entries with an "id" are counted, so the test fails if a message gives nothing but
        // ghosts.
        int nodes = 0;
        for (const auto& object : result["message"]) {
            nodes += object.contains("id") ? 1 : 0;
        }
        EXPECT_GT(nodes, 0) << sample.file;
    }
}

TEST_F(TreeExpand, SegmentSummariesCountWhatTheFullWalkCounts)
{
    // The whole message sums its segments up ("sets", "commented") without walking into them when
    // nothing inside can be written; asking for names walks every node instead. Both must give the
    // same message, with empty elements counted and left out. The last text has a segment with an
    // empty set, remarks and a repeated segment.
    std::vector<std::unique_ptr<ProxyDocument>> documents;
    for (const std::span<const Sample> samples :
         {std::span<const Sample>(kShippedSamples), std::span<const Sample>(kWriterSamples)}) {
        for (const Sample& sample : samples) {
            documents.push_back(OpenSample(sample));
        }
    }
    // The small OPGEN is added to the shipped and writer samples. The two texts added last are
    // opened straight from strings.
    documents.push_back(OpenDocument(Opgen(), kSmallOpgen));
    // The second UNIT repeats the segment, and "POSIT/-//" gives the first segment an empty set.
    documents.push_back(OpenDocument(Opgen(), "MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471//\n"
                                              "UNIT/FFG HALCYON/FFG//\n"
                                              "POSIT/-//\n"
                                              "RMKS/FIRST//\n"
                                              "UNIT/FFG TERN/FFG//\n"
                                              "NARR/SECOND//\n"
                                              "DUTY/FFG HALCYON/AAW/ASWS//\n"));
    int summaries = 0;
    for (const auto& document : documents) {
        for (const bool excludeEmpty : {false, true}) {
            TreeExpandOptions options;
            options.excludeEmptyElements = excludeEmpty;
            const JsonUtil::Value summed = Expand(*document, options)["message"];
            // Only the mode changes between the two walks, so any difference comes from how
            // segments are summed.
            options.mode = "custom";
            const JsonUtil::Value walked = Expand(*document, options)["message"];
            EXPECT_EQ(summed, walked) << document->Root()->GetName() << " excluding empty " << excludeEmpty;
            // Runs whose output contains a "sets" summary are counted, so the equality above is
            // not vacuously met by walks that never summarise.
            summaries += summed.dump().find("\"sets\"") != std::string::npos ? 1 : 0;
        }
    }
    // At least six of the message and option runs must have used a segment summary.
    EXPECT_GE(summaries, 6);
}

// Written straight into a reply's text, the tree is exactly the text of the JSON value the edits
// build: every option set the callers use, on every kind of element, on messages with segments
// (repeated, emptied, commented), columnar sets, field groups, an unrecognised set, a VMF message,
// and texts that need escaping.
class TreeText : public TreeExpand
{
protected:
    // Both texts, each after a first member as the whole-message reply has ("title").
    static void ExpectSameText(ProxyDocument& document, const TreeExpandOptions& options,
                               const std::string& label)
    {
        JsonUtil::Value value = JsonUtil::Value::object();
        // The value gets "title" first, and the text gets the same member below, so each writer
        // must add its output after a member that is already there.
        JsonUtil::SetString(value, "title", "T");
        MtfTree valueTree(document.Root());
        const ParseTreeExpand intoValue(document, valueTree, value, options);

        std::string text = R"({"title":"T")";
        MtfTree textTree(document.Root());
        // The text writer appends to a string that is left open. The closing brace is added by
        // hand after the walk, and the result must equal JsonUtil::Write of the value.
        const ParseTreeExpand intoText(document, textTree, text, options);
        text += '}';
        EXPECT_EQ(text, JsonUtil::Write(value)) << label;
    }

    // The first node of each kind, depth first.
    static std::vector<MtfNode*> Landmarks(MtfNode* root)
    {
        std::vector<MtfNode*> found;
        std::set<int> kinds;
        const auto walk = [&](auto& self, MtfNode* node, int depth) -> void {
            for (; node; node = node->next) {
                // Sets inside a segment and at the top level are different focuses.
                const int kind = node->GetType() * 2 + (depth > 0 ? 1 : 0);
                if (kinds.insert(kind).second) {
                    found.push_back(node);
                }
                // Children are walked before the next sibling, so the first node of each kind is
                // found in depth-first pre-order.
                self(self, node->GetFirstChild(), depth + 1);
            }
        };
        walk(walk, root, 0);
        return found;
    }

    static void ExpectSameTextForEveryCaller(ProxyDocument& document, const std::string& name)
    {
        // The whole message, as getMessageTree asks for it with each of its flags.
        const std::vector<std::pair<const char*, void (*)(TreeExpandOptions&)>> whole = {
            {"whole", [](TreeExpandOptions&) {}},
            {"recurse", [](TreeExpandOptions& o) { o.recurse = true; }},
            {"no empty", [](TreeExpandOptions& o) { o.excludeEmptyElements = true; }},
            {"no ghosts", [](TreeExpandOptions& o) { o.excludeGhosts = true; }},
            {"no pickers", [](TreeExpandOptions& o) { o.excludeDataPickers = true; }},
            {"custom", [](TreeExpandOptions& o) { o.mode = "custom"; }},
            {"top anchor", [](TreeExpandOptions& o) { o.anchorOnly = true; }},
        };
        // Each entry is a label and a captureless lambda, stored as a function pointer, that sets
        // one option mix on default options.
        for (const auto& [label, set] : whole) {
            TreeExpandOptions options;
            set(options);
            ExpectSameText(document, options, name + " " + label);
        }
        // One element: getMessageTree with a path, a search, an edit's changed part, an undo.
        const std::vector<std::pair<const char*, void (*)(TreeExpandOptions&)>> element = {
            {"element", [](TreeExpandOptions&) {}},
            {"element recurse", [](TreeExpandOptions& o) { o.recurse = true; }},
            {"included", [](TreeExpandOptions& o) { o.includeNode = true; }},
            {"included recurse", [](TreeExpandOptions& o) { o.includeNode = o.recurse = true; }},
            {"with following",
             [](TreeExpandOptions& o) { o.includeNode = o.recurse = o.includeFollowing = true; }},
            {"anchor", [](TreeExpandOptions& o) { o.anchorOnly = true; }},
            {"custom", [](TreeExpandOptions& o) { o.mode = "custom"; }},
            {"no ghosts, no empty",
             [](TreeExpandOptions& o) { o.includeNode = o.excludeGhosts = o.excludeEmptyElements = true; }},
        };
        // Every option mix is tried at each landmark, with withLists always on. The label's type
        // and set number show which landmark failed.
        for (MtfNode* node : Landmarks(document.Root())) {
            for (const auto& [label, set] : element) {
                TreeExpandOptions options;
                options.node = node;
                options.withLists = true;
                set(options);
                ExpectSameText(document, options,
                               name + " " + label + " at " + std::to_string(node->GetType()) + "/" +
                                   std::to_string(node->GetSetNumber()));
            }
        }
    }
};

TEST_F(TreeText, EqualsTheValuesTextForEveryCaller)
{
    for (const Sample& sample : kWriterSamples) {
        auto document = OpenSample(sample);
        ASSERT_TRUE(document->Root()) << sample.file;
        ExpectSameTextForEveryCaller(*document, sample.file);
    }
}

TEST_F(TreeText, EqualsTheValuesTextWithEscapesAndEmptySegments)
{
    auto document = OpenDocument(Opgen(), Testing::ReadSample("opgen-valid.txt"));
    // Quotes, backslashes, every kind of control character, UTF-8 and a byte of another code page,
    // in a field's value and in section names.
    const std::string awkward = "q\"b\\ n\n t\t r\r b\b f\f c\x01\x1f d\x7f \xc3\xa9 \xe9 /";
    MtfNode* segment = nullptr;
    // The loop stops at the first top-level segment, because the condition checks for a null
    // segment.
    for (MtfNode* node = document->Root(); node && !segment; node = node->next) {
        segment = node->GetType() == kMtfSegment ? node : nullptr;
    }
    ASSERT_NE(segment, nullptr);
    // The first field of the segment's first set gets the awkward text.
    MtfNode* firstField = segment->firstChild->firstChild;
    firstField->SetText(awkward.c_str());
    // The awkward text is used as the segment's name. The first set is named "UNIT %1v", so the
    // escaped field value also reaches the names through "%1v".
    document->SectionNames().SetCustomName(segment->GetSetNumber(), awkward, nullptr);
    document->SectionNames().SetCustomName(segment->firstChild->GetSetNumber(), "UNIT %1v", nullptr);
    ExpectSameTextForEveryCaller(*document, "escapes");

    // The first segment emptied: left out or shown, with its ghost places either way.
    for (MtfNode* set = segment->firstChild; set; set = set->next) {
        // Every non-container field is set to "-", which leaves all of the segment's sets empty.
        // Containers are skipped because their values sit in their children.
        for (MtfNode* field = set->firstChild; field; field = field->next) {
            if (!field->IsContainer()) {
                field->SetText("-");
            }
        }
    }
    ExpectSameTextForEveryCaller(*document, "empty segment");
}

} // namespace
} // namespace TealProxy
