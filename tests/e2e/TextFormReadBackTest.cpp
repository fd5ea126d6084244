// Values whose place in the text form only the reader decides, with the real program: the
// components of an expanded composite (written joined, read back by their lengths) and the values
// of field groups that stand side by side (a group ends at a value the next group's first field
// takes and its own does not), and the alternative of a field (the first one that takes the
// value). A text save keeps each one where it stands (the reopened file holds
// every field as the document did), or refuses before anything is written, naming the field; the
// XML form, which writes every component, group occurrence and alternative apart, keeps them all.
#include "tests/e2e/EditSession.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace E2e;

class TextFormReadBack : public EditSession
{
protected:
    Json WholeTree() { return CallJson("getMessageTree", {{"recurse", true}}); }

    // The document saved as text and as XML: the text save refused naming `refusal` when one is
    // given; each file written opens again with what `read` takes from its tree equal to `kept`.
    void ExpectKeptOrRefused(const char* refusal, const std::function<Json(const Json&)>& read,
                             const Json& kept)
    {
        const Answer text = WriteFile("m.tlx");
        ASSERT_EQ(WriteFile("m.xml").status, 200);
        if (refusal != nullptr) {
            ExpectNotFormattable(text, refusal);
        } else {
            ASSERT_EQ(text.status, 200) << text.body;
            EXPECT_EQ(read(Reopen("m.tlx")), kept) << "as text";
        }
        EXPECT_EQ(read(Reopen("m.xml")), kept) << "as XML";
    }
};

// The components of the REF date-time group, expanding it first when the tree holds it as one
// text; trailing empty components are no values.
std::vector<std::string> Components(TextFormReadBack& session, const Json& tree)
{
    const Json ref = PathWhere(tree["message"], [](const Json& n) { return n.value("setId", "") == "REF"; });
    Json field = ref;
    field.push_back((*NodeAt(tree["message"], ref))["children"][3]["id"]);
    Json composite = *NodeAt(tree["message"], field);
    if (!composite.contains("children")) {
        composite = session.CallJson("expandCompositeField", {{"path", field}})["message"][0];
    }
    std::vector<std::string> values;
    for (const Json& component : composite["children"]) {
        values.push_back(component.value("v", ""));
    }
    while (!values.empty() && values.back().empty()) {
        values.pop_back();
    }
    return values;
}

// OPGEN REF/A/MSG/CTF 471/151800ZMAR2026//: the date-time group expanded, one component changed.
// A component of another length than its format's, or an empty one before a value, would reopen
// with the values moved ("1" as day: 11, 800Z, M, AR2, 026); lengths count characters.
TEST_F(TextFormReadBack, AComponentIsSavedInTextOnlyWhereItReadsBack)
{
    const struct
    {
        int component; // 0-based
        const char* value;
        const char* refusal; // what a refused text save names; null when it keeps the value
    } cases[] = {
        {0, "1", "REF field 4 component 1 (DAY OF MONTH, 2 characters): 1"},
        {0, "123", "REF field 4 component 1 (DAY OF MONTH, 2 characters): 123"},
        {1, "18", "REF field 4 component 2 (HOUR AND MINUTE, 4 characters): 18"},
        {3, "MARCH", "REF field 4 component 4 (MONTH NAME, 3 characters): MARCH"},
        {0, "", "REF field 4 component 1 (DAY OF MONTH, 2 characters) is empty"},
        {0, "16", nullptr},
        {3, "MÄR", nullptr},
        {4, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.component) + " := " + c.value);
        const auto [path, first] = FirstComponentOfExpanded(Open("opgen-valid.txt"), "REF", 3);
        ASSERT_FALSE(first.is_null());
        Json compositePath = path;
        compositePath.erase(compositePath.size() - 1);
        const Json composite = *NodeAt(WholeTree()["message"], compositePath);
        Json component = compositePath;
        component.push_back(composite["children"][c.component]["id"]);
        CallJson("changeFieldValue", {{"path", component}, {"newValue", c.value}});
        const auto components = [this](const Json& tree) { return Json(Components(*this, tree)); };
        ExpectKeptOrRefused(c.refusal, components, components(WholeTree()));
    }
}

// OPTASK EW EMCONEX/PLAN QUIET/12A/35A/FFG 221/FFG 224//: EQUIPMENT STATUS (field 2) and EXCEPTED
// UNIT (field 3) repeat in two groups side by side. A value the reader would take into the other
// group is not saved as text; every other one reopens in its field.
TEST_F(TextFormReadBack, AValueTheReaderTakesIntoAnotherGroupIsNotSavedAsText)
{
    const struct
    {
        const char* was; // the first field of an EMCONEX holding it changes
        const char* value;
        const char* refusal; // what a refused text save names; null when it keeps the value
    } cases[] = {
        {"FFG 221", "ffg 221", "EMCONEX field 3: ffg 221 (read back as field 2)"},
        {"FFG 221", "FFG ÅLAND", "EMCONEX field 3: FFG ÅLAND (read back as field 2)"},
        {"FFG 221", "אילת", "EMCONEX field 3: אילת (read back as field 2)"},
        {"FFG 221", "12B", "EMCONEX field 3: 12B (read back as field 2)"},
        {"12A", "ABC", "EMCONEX field 2: ABC (read back as field 3)"},
        // The second EMCONEX has no group 1 occurrence: its first unit would begin one.
        {"FFG 230", "12B", "EMCONEX field 3: 12B (read back as field 2)"},
        {"FFG 221", "FFG 230", nullptr},
        {"FFG 224", "ffg 224", nullptr}, // the last: nothing follows that could leave group 1
        {"35A", "14S", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.was) + " := " + c.value);
        {
            const Json tree = Open("optask-ew-groups.txt");
            const Json set = PathWhere(tree["message"], [&](const Json& n) {
                std::vector<std::string> values;
                CollectValues(n, values);
                return n.value("setId", "") == "EMCONEX" &&
                       std::find(values.begin(), values.end(), c.was) != values.end();
            });
            ASSERT_FALSE(set.empty());
            Json path = set;
            const Json below = PathWhere((*NodeAt(tree["message"], set))["children"], [&](const Json& n) {
                return n.value("t", "") == "FLD" && n.value("v", "") == c.was;
            });
            path.insert(path.end(), below.begin(), below.end());
            ASSERT_FALSE(path.empty());
            CallJson("changeFieldValue", {{"path", path}, {"newValue", c.value}});
        }
        const auto shape = [](const Json& tree) { return PlacedShape(tree["message"]); };
        ExpectKeptOrRefused(c.refusal, shape, shape(WholeTree()));
    }
}

// SITREP POSIT/5412N00315W/171200ZMAR2026//: field 1 is LATITUDE AND LONGITUDE or GEOGRAPHIC NAME.
// The text holds the value alone, and the reader takes it for the first alternative that accepts
// it (else the first one): a name too long for a name, which would reopen as a position, is not
// saved as text; a name only a name can be reopens as a name; a name that is also a position is
// saved and reopens, value intact, as the position the text says it is.
TEST_F(TextFormReadBack, AValueTheReaderTakesForAnotherAlternativeIsNotSavedAsText)
{
    const struct
    {
        const char* name;    // the GEOGRAPHIC NAME typed after the change of alternative; null: none
        const char* refusal; // what a refused text save names; null when it keeps the value
    } cases[] = {
        {nullptr, nullptr},
        {"NORTH CAPE", nullptr},
        {"NORTH CAPE AND THE FJORDS BEYOND IT",
         "POSIT field 1 (GEOGRAPHIC NAME): NORTH CAPE AND THE FJORDS BEYOND IT "
         "(read back as LATITUDE AND LONGITUDE)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "the position kept");
        const bool ambiguous = c.name == nullptr;
        const auto posit = [ambiguous](const Json& tree) {
            const Json set =
                PathWhere(tree["message"], [](const Json& n) { return n.value("setId", "") == "POSIT"; });
            const Json& field = (*NodeAt(tree["message"], set))["children"][0];
            return ambiguous ? Json{field.value("v", "")} : Json{field.value("an", 0), field.value("v", "")};
        };
        const Json tree = Open("sitrep-valid.txt");
        Json path = PathWhere(tree["message"], [](const Json& n) { return n.value("setId", "") == "POSIT"; });
        const Json& set = *NodeAt(tree["message"], path);
        path.push_back(set["children"][0]["id"]);
        const Json changed =
            CallJson("changeAlternative", {{"path", path}, {"productionNo", set["pn"]}, {"automatNo", 2}});
        ASSERT_TRUE(changed.contains("message")) << changed.dump();
        path.back() = changed["message"][0]["id"];
        if (c.name != nullptr) {
            CallJson("changeFieldValue", {{"path", path}, {"newValue", c.name}});
        }
        ExpectKeptOrRefused(c.refusal, posit, posit(WholeTree()));
    }
}

// The rule holds where the text is written, so every road to such a value meets it: a replacement
// in a component, a set inserted with its composite by components, a whole text in the XML form
// (which keeps components and group occurrences as they are) given to the document.
TEST_F(TextFormReadBack, EveryRoadToAValueThatWouldMoveMeetsTheTextSave)
{
    const struct
    {
        const char* road;
        std::function<void()> act;
        const char* refusal;
    } cases[] = {
        {"replaceAll in a component",
         [this] {
             ASSERT_FALSE(FirstComponentOfExpanded(Open("opgen-valid.txt"), "REF", 3).second.is_null());
             const Json replaced = CallJson("replaceAll", {{"replaceWhat", "MAR"},
                                                           {"replaceWith", "MARCH"},
                                                           {"matchCase", true},
                                                           {"matchWholeWord", true},
                                                           {"replace", true}});
             EXPECT_FALSE(replaced["message"].empty()) << replaced.dump();
         },
         "REF field 4 component 4 (MONTH NAME, 3 characters): MARCH"},
        {"insertElements with a composite by components",
         [this] {
             const Json tree = Open("opgen-valid.txt");
             std::vector<Json> components;
             for (const char* v : {"1", "1200", "Z", "APR", "2026"}) {
                 components.push_back({{"v", v}});
             }
             auto field = [](int an, const Json& more) {
                 Json node = {{"t", "FLD"}, {"pn", 4}, {"an", an}, {"id", ""}};
                 node.update(more);
                 return node;
             };
             const Json set = {{"t", "SET"},
                               {"pn", 4},
                               {"children",
                                {field(1, {{"v", "B"}}), field(2, {{"v", "MSG"}}), field(3, {{"v", "CTF 9"}}),
                                 field(4, {{"children", components}})}}};
             CallJson("insertElements",
                      {{"path", PathWhere(tree["message"],
                                          [](const Json& n) { return n.value("setId", "") == "REF"; })},
                       {"insertionPoint", "asSuccessor"},
                       {"message", Json::array({set})}});
         },
         "REF field 4 component 1 (DAY OF MONTH, 2 characters): 1"},
        {"setMTFMessage with the XML form",
         [this] {
             const Json tree = Open("optask-ew-groups.txt");
             const Json path =
                 PathWhere(tree["message"], [](const Json& n) { return n.value("v", "") == "FFG 221"; });
             CallJson("changeFieldValue", {{"path", path}, {"newValue", "12B"}});
             ASSERT_EQ(WriteFile("m.xml").status, 200);
             Open("optask-ew-groups.txt");
             CallJson("setMTFMessage", {{"message", ReadFile(installation_.Files() / "m.xml")}});
         },
         "EMCONEX field 3: 12B (read back as field 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        c.act();
        ExpectNotFormattable(WriteFile("m.tlx"), c.refusal);
    }
}

} // namespace
