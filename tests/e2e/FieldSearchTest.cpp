// Composite fields, search and replace-all, and the field queries over HTTP with the real program
// and engine on the OPGEN sample.
#include "tests/e2e/EditSession.h"

namespace {

using namespace E2e;

// Set numbers in the OPGEN sample, sent as setPn or prodNo; the expected answers below hold only
// for the sets these numbers pick.
constexpr int kGentext = 6;
constexpr int kPosit = 9;
constexpr int kDuty = 12;

// Counts non-overlapping hits: after each hit the search resumes past the whole match, so "AA" in
// "AAAA" counts 2. The tests derive expected counts from the downloaded text with it instead of
// fixing numbers.
std::size_t Occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

// Opens the OPGEN sample before each test and keeps the returned tree so that paths can be built
// from element ids. The tree is only the one from SetUp, so a test that changes elements must
// fetch a fresh tree, as the field query test does with getMessageTree.
class FieldSearch : public EditSession
{
protected:
    void SetUp() override
    {
        EditSession::SetUp();
        tree_ = Open("opgen-valid.txt");
    }
    // The value default of "" means nodes without a setId never match key.
    Json PathToSet(const std::string& key) const
    {
        return PathWhere(tree_["message"], [&](const Json& n) { return n.value("setId", "") == key; });
    }
    // Extends the set path by the id of the set's child at index, counting from 0, so
    // PathToField("POSIT", 1) ends at the POSIT set's second child.
    Json PathToField(const std::string& key, int index) const
    {
        Json path = PathToSet(key);
        // NodeAt resolves the set path back to its node, whose children array supplies the id.
        path.push_back((*NodeAt(tree_["message"], path))["children"][index]["id"]);
        return path;
    }
    Json tree_;
};

TEST_F(FieldSearch, SearchFindsValuesInSetsAndSegmentsOnly)
{
    // found says whether the reply should carry a "message" member, which the loop takes as a hit.
    struct Case
    {
        const char* what;
        Json path;
        const char* pattern;
        bool ignoreCase;
        bool found;
    };
    // Keeps only the first id of the UNIT set's path, a one-element path to a top-level node;
    // HALCYON is found there but not from the GENTEXT set, so a search stays inside the element
    // its path names.
    const Json segment = Json::array({PathToSet("UNIT")[0]});
    // The pattern is a regular expression, ignoreCase turns "kestrel" from a miss into a hit, and
    // a path that ends at a field gives no hit even for a value its set holds.
    const Case cases[] = {
        {"text, ignoring case", PathToSet("GENTEXT"), "kestrel", true, true},
        {"text, with case", PathToSet("GENTEXT"), "kestrel", false, false},
        {"pattern", PathToSet("GENTEXT"), "KES.REL FROM [0-9]{6}Z", false, true},
        {"another set's value", PathToSet("GENTEXT"), "HALCYON", false, false},
        {"a segment", segment, "HALCYON", false, true},
        {"a field path", PathToField("GENTEXT", 1), "KESTREL", false, false},
    };
    for (const Case& c : cases) {
        const Json reply = CallJson("searchInTree",
                                    {{"path", c.path}, {"pattern", c.pattern}, {"ignoreCase", c.ignoreCase}});
        EXPECT_EQ(reply.contains("message"), c.found) << c.what << ": " << reply.dump();
        // A search must never answer with a "do" member, which replaceAll uses for the next undo
        // step.
        EXPECT_FALSE(reply.contains("do")) << c.what;
    }
    // An unbalanced "(" does not compile as a pattern: status 472, code 50019, and a cause that
    // starts with the pattern; rfind(..., 0) == 0 is a starts-with test.
    const Answer bad =
        Call("searchInTree", {{"path", PathToSet("GENTEXT")}, {"pattern", "("}, {"ignoreCase", false}});
    EXPECT_EQ(bad.status, 472);
    const Json error = Json::parse(bad.body);
    EXPECT_EQ(error["errorCode"], 50019);
    EXPECT_EQ(error["cause"].get<std::string>().rfind("( is not a valid regular expression: ", 0), 0u)
        << bad.body;
    // Without ignoreCase the call fails with 50006.
    EXPECT_EQ(ErrorCode("searchInTree", {{"path", PathToSet("GENTEXT")}, {"pattern", "A"}}), 50006);
}

TEST_F(FieldSearch, ReplaceAllCountsAndReplacesExactlyTheMatches)
{
    // Gives a value holding "(U)", a lone "U" and "UNCLE" to the whole-word and case cases below.
    CallJson("setFieldValue", {{"setPn", kGentext}, {"fieldPn", 2}, {"value", "TEXT (U) AND U AND UNCLE"}});
    // Downloaded after the edit, so every counting call below must leave exactly this text
    // (checked after the loop).
    const std::string original = Download();
    // Without "replace" the call only counts matches.
    auto count = [&](const Json& arguments) { return CallJson("replaceAll", arguments); };

    struct Case
    {
        Json arguments;
        int count;
    };
    // "meridian" counts every MERIDIAN only while case is ignored; "HALCYO" as a whole word
    // misses, being part of HALCYON; "U" as a cased whole word counts 2, the one in "(U)" and the
    // lone one, while "UNCLE" has no boundary after its U.
    const Case cases[] = {
        {{{"replaceWhat", "(U)"}}, 1},
        {{{"replaceWhat", "meridian"}}, static_cast<int>(Occurrences(original, "MERIDIAN"))},
        {{{"replaceWhat", "meridian"}, {"matchCase", true}}, 0},
        {{{"replaceWhat", "HALCYO"}, {"matchWholeWord", true}}, 0},
        {{{"replaceWhat", "U"}, {"matchWholeWord", true}, {"matchCase", true}}, 2},
        {{{"replaceWhat", "ESCO.T"}}, 1},
        // MSGID's fixed values are marked: left alone.
        {{{"replaceWhat", "OPGEN"}}, 0},
    };
    for (const Case& c : cases) {
        const Json reply = count(c.arguments);
        EXPECT_EQ(reply["count"], c.count) << c.arguments.dump() << reply.dump();
        EXPECT_EQ(reply["message"], Json::array());
        EXPECT_EQ(reply["currentMessage"], 0);
    }
    // The exact text also fixes the order of the reply's members: an empty argument object counts
    // nothing.
    EXPECT_EQ(count(Json::object()).dump(), R"({"message":[],"count":0,"currentMessage":0})");
    EXPECT_EQ(Download(), original);

    // With replace the reply's count is 0 and "message" lists the changed fields, one per MERIDIAN
    // of the original here.
    const Answer raw =
        Call("replaceAll", {{"replaceWhat", "MERIDIAN"}, {"replaceWith", "MERIDIAN-2"}, {"replace", true}});
    ASSERT_EQ(raw.status, 200) << raw.body;
    const Json replaced = Json::parse(raw.body);
    EXPECT_EQ(replaced["count"], 0);
    EXPECT_EQ(replaced["message"].size(), Occurrences(original, "MERIDIAN")) << replaced.dump();
    EXPECT_EQ(replaced["message"][0]["t"], "FLD");
    EXPECT_EQ(replaced["message"][0]["v"], "FFG MERIDIAN-2");
    // Replaces 8 characters with the 10 of "MERIDIAN-2" and resumes at at + 10, past the inserted
    // text, which itself holds MERIDIAN and would otherwise be matched again without end.
    std::string expected = original;
    for (auto at = expected.find("MERIDIAN"); at != std::string::npos;
         at = expected.find("MERIDIAN", at + 10)) {
        expected.replace(at, 8, "MERIDIAN-2");
    }
    EXPECT_EQ(Download(), expected);

    // A leading "*" is no valid expression either, and replacing fails with the same code as
    // searching.
    const Answer bad = Call("replaceAll", {{"replaceWhat", "*A"}, {"replace", true}});
    EXPECT_EQ(bad.status, 472);
    EXPECT_EQ(Json::parse(bad.body)["errorCode"], 50019);
}

// Expressions match characters: case folds by Unicode's rules, a word boundary knows letters of
// every script, "." is one character, and a replacement never leaves part of a character behind.
TEST_F(FieldSearch, SearchAndReplaceMatchWholeCharacters)
{
    // The first field of the RMKS set.
    const Json remarks = PathToField("RMKS", 0);
    CallJson("changeFieldValue", {{"path", remarks}, {"newValue", "ÉTÉ CAFÉ NAÏVE ÉTÉ été"}});
    // "été" ignoring case counts 3, both ÉTÉ and été; with case 1. "CAFÉ" as a whole word counts 1
    // only if É counts as a letter, and "NA.VE" counts 1 only if "." spans the two bytes of Ï.
    const struct
    {
        Json arguments;
        int count;
    } counts[] = {
        {{{"replaceWhat", "ÉTÉ"}, {"matchWholeWord", true}, {"matchCase", true}}, 2},
        {{{"replaceWhat", "CAFÉ"}, {"matchWholeWord", true}}, 1},
        {{{"replaceWhat", "été"}}, 3},
        {{{"replaceWhat", "été"}, {"matchCase", true}}, 1},
        {{{"replaceWhat", "NA.VE"}}, 1},
    };
    for (const auto& c : counts) {
        EXPECT_EQ(CallJson("replaceAll", c.arguments)["count"], c.count) << c.arguments.dump();
    }
    // "\\bTÉ" must miss: inside ÉTÉ the T follows the letter É, so there is no word boundary
    // before it.
    const struct
    {
        const char* pattern;
        bool ignoreCase;
        bool found;
    } searches[] = {
        {"été", true, true}, {"\\bCAFÉ\\b", false, true}, {"NA.VE", false, true}, {"\\bTÉ", false, false}};
    for (const auto& c : searches) {
        const Json reply =
            CallJson("searchInTree",
                     {{"path", PathToSet("RMKS")}, {"pattern", c.pattern}, {"ignoreCase", c.ignoreCase}});
        EXPECT_EQ(reply.contains("message"), c.found) << c.pattern;
    }

    // "$&" in replaceWith stands for the whole match, so each cased whole-word ÉTÉ is wrapped in
    // parentheses while "été" stays, all within one field.
    const Json framed = CallJson("replaceAll", {{"replaceWhat", "ÉTÉ"},
                                                {"replaceWith", "($&)"},
                                                {"matchWholeWord", true},
                                                {"matchCase", true},
                                                {"replace", true}});
    EXPECT_EQ(framed["count"], 0);
    ASSERT_EQ(framed["message"].size(), 1u) << framed.dump();
    EXPECT_EQ(framed["message"][0]["v"], "(ÉTÉ) CAFÉ NAÏVE (ÉTÉ) été");

    // "." takes the whole character after the 5, never one of its bytes; the message still saves.
    CallJson("changeFieldValue", {{"path", remarks}, {"newValue", "UNIT 5中文 AND 7é"}});
    CallJson("replaceAll", {{"replaceWhat", "5."}, {"replaceWith", "FIVE"}, {"replace", true}});
    EXPECT_NE(Download().find("RMKS/UNIT FIVE文 AND 7é//"), std::string::npos);
}

TEST_F(FieldSearch, ReplaceAllIsAllOrNothingAndOneUndoStep)
{
    // The final two undos must come back to this text, before either remark edit.
    const std::string original = Download();
    const Json remarks = PathToField("RMKS", 0);
    CallJson("changeFieldValue", {{"path", remarks}, {"newValue", "EXAMPLE FOR MERIDIAN"}});
    const std::string before = Download();

    // MERIDIAN matches early fields; the last field, 40 letters A, takes the other branch past the
    // matcher's limit. Nothing may be replaced then, and the last edit stays the one to undo.
    CallJson("changeFieldValue", {{"path", remarks}, {"newValue", std::string(40, 'A')}});
    // Both checks below come from this point: the failed call changes no field, the earlier
    // MERIDIAN fields included, and records no undo step, so one undo takes back the 40-letter
    // edit and gives before.
    const std::string beforeFailure = Download();
    const Answer failed =
        Call("replaceAll",
             {{"replaceWhat", "MERIDIAN|A*A*A*A*A*A*A*A*A*A*A*B"}, {"replaceWith", "X"}, {"replace", true}});
    ASSERT_EQ(failed.status, 472) << failed.body;
    EXPECT_EQ(Json::parse(failed.body)["errorCode"], 50019);
    EXPECT_EQ(Download(), beforeFailure);
    CallJson("undo");
    EXPECT_EQ(Download(), before);

    const Json replaced =
        CallJson("replaceAll", {{"replaceWhat", "MERIDIAN"}, {"replaceWith", "MERLIN"}, {"replace", true}});
    // Counted in before, which includes the RMKS value set to "EXAMPLE FOR MERIDIAN".
    const std::size_t fields = replaced["message"].size();
    ASSERT_EQ(fields, Occurrences(before, "MERIDIAN")) << replaced.dump();
    EXPECT_EQ(replaced["do"]["undotip"], "replaceAll") << replaced.dump();
    const std::string after = Download();
    EXPECT_EQ(Occurrences(after, "MERIDIAN"), 0u);

    // One undo brings every field back, one redo replaces them all again; each answer lists them.
    const Json undone = CallJson("undo");
    EXPECT_EQ(undone["command"], "replaceAll");
    ASSERT_EQ(undone["message"].size(), fields) << undone.dump();
    EXPECT_EQ(undone["message"][0]["id"], replaced["message"][0]["id"]);
    EXPECT_EQ(undone["message"][0]["v"], "FFG MERIDIAN");
    EXPECT_EQ(Download(), before);
    // After the first remark edit's replacement was undone at the failure check, the remark edit
    // that gave before is next.
    EXPECT_EQ(undone["do"]["undotip"], "valueChanged") << "the edit before it is next";
    const Json redone = CallJson("redo");
    EXPECT_EQ(redone["message"], replaced["message"]);
    EXPECT_EQ(Download(), after);
    // The first undo takes back the replacement again, the second the remark edit, leaving the
    // text of the start.
    CallJson("undo");
    CallJson("undo");
    EXPECT_EQ(Download(), original);
}

TEST_F(FieldSearch, ACompositeExpandsAndCollapsesBackToTheSameText)
{
    const std::string original = Download();
    // The POSIT set's second field, which expands into a composite.
    const Json dtg = PathToField("POSIT", 1);
    // A field that is not expanded collapses to {}, no change; expanding the first POSIT field
    // also answers {}.
    EXPECT_EQ(CallJson("collapseCompositeField", {{"path", dtg}}), Json::object());
    EXPECT_EQ(CallJson("expandCompositeField", {{"path", PathToField("POSIT", 0)}}), Json::object());

    // Expanding returns the new composite node with its parts, and the downloaded text stays as it
    // was.
    const Json expanded = CallJson("expandCompositeField", {{"path", dtg}});
    ASSERT_TRUE(expanded.contains("message")) << expanded.dump();
    const Json& composite = expanded["message"][0];
    EXPECT_EQ(composite["children"][0]["v"], "17");
    EXPECT_EQ(Download(), original);

    // The expansion is one undo step that replaces the field element with the composite; redo puts
    // the composite back so that the collapse below finds it.
    const Json undone = CallJson("undo");
    EXPECT_EQ(undone["command"], "replaceElement");
    EXPECT_EQ(undone["node"], composite["id"]) << undone.dump();
    CallJson("redo");

    // The expansion replaced the element, so the path must end at the composite's id instead of
    // the old field id.
    Json path = dtg;
    path.back() = composite["id"];
    const Json collapsed = CallJson("collapseCompositeField", {{"path", path}});
    ASSERT_TRUE(collapsed.contains("message")) << collapsed.dump();
    EXPECT_EQ(Download(), original);
}

TEST_F(FieldSearch, FieldQueriesAnswerWhatTheCatalogueDefines)
{
    struct ValueCase
    {
        int set;
        int position;
        const char* answer;
    };
    // Positions 0 and 1 of POSIT answer the same value; position 5 of POSIT and position 1 of set
    // 2 answer {}.
    const ValueCase values[] = {
        {kPosit, 1, R"({"value":"5412N00315W","alt":1})"},
        {kPosit, 0, R"({"value":"5412N00315W","alt":1})"},
        {kPosit, 2, R"({"value":"171200ZMAR2026","alt":1})"},
        {kPosit, 4, R"({"value":"012","alt":1})"},
        {kPosit, 5, "{}"},
        {kDuty, 2, R"({"value":"AAW","alt":1})"},
        {2, 1, "{}"},
    };
    for (const ValueCase& c : values) {
        EXPECT_EQ(CallJson("getFieldValue", {{"setPn", c.set}, {"fieldPn", c.position}}).dump(), c.answer)
            << c.set << "/" << c.position;
    }

    const Json defaults = {{"prodNo", kPosit}, {"fieldPos", 1}, {"fieldNo", 2}, {"compNo", 0}};
    // Before any properties are set, the default alternative is 0.
    EXPECT_EQ(CallJson("getFieldDefaults", defaults).dump(), R"({"DefaultAlternative":0})");
    EXPECT_EQ(CallJson("addDefaultVariable", {{"name", "HOME PORT"}, {"value", "KESTREL"}}), Json::object());
    // Adding an existing name again is accepted, but the later query still gives KESTREL, so the
    // first value stays.
    EXPECT_EQ(CallJson("addDefaultVariable", {{"name", "HOME PORT"}, {"value", "OTHER"}}), Json::object());
    // Makes alternative 2 the default and the default value the variable HOME PORT, which
    // getFieldDefaults answers with the variable's value.
    CallJson("setFieldProperties", {{"prodNo", kPosit},
                                    {"fieldPos", 1},
                                    {"compNo", 0},
                                    {"altNo", 2},
                                    {"DefaultAlternative", 2},
                                    {"DefaultValue", {{"Value", "HOME PORT"}, {"IsVariable", true}}}});
    EXPECT_EQ(CallJson("getFieldDefaults", defaults).dump(),
              R"({"DefaultAlternative":2,"DefaultValue":"KESTREL"})");
    // An empty name and one holding "/" are refused, with "name" as the cause.
    for (const char* name : {"", "A/B"}) {
        const Answer refused = Call("addDefaultVariable", {{"name", name}, {"value", "X"}});
        EXPECT_EQ(refused.status, 472) << name;
        EXPECT_EQ(Json::parse(refused.body)["cause"], "name") << name;
    }

    const Json position = PathToField("POSIT", 0);
    EXPECT_EQ(CallJson("getValidAlternatives", {{"path", position}}).dump(), R"({"alternatives":[0,1]})");
    CallJson("setFieldValue", {{"setPn", kPosit}, {"fieldPn", 1}, {"alt", 2}, {"value", "POINT KESTREL"}});
    // Setting the value can change element ids, so the path is built from a freshly fetched tree,
    // not from tree_.
    Json reopened = CallJson("getMessageTree", {{"recurse", true}});
    Json path = PathWhere(reopened["message"], [](const Json& n) { return n.value("setId", "") == "POSIT"; });
    path.push_back((*NodeAt(reopened["message"], path))["children"][0]["id"]);
    EXPECT_EQ(CallJson("getValidAlternatives", {{"path", path}}).dump(), R"({"alternatives":[1]})");
    EXPECT_EQ(CallJson("getFieldValue", {{"setPn", kPosit}, {"fieldPn", 1}}).dump(),
              R"({"value":"POINT KESTREL","alt":2})")
        << "the field number was put back";
    // A path element that names no element gives 50006.
    EXPECT_EQ(ErrorCode("getValidAlternatives", {{"path", {"SET-nowhere"}}}), 50006)
        << "a path to no element";
}

} // namespace
