// Field-level operations over HTTP with the real program and engine on the OPGEN sample: values
// put by set and field position, and the custom properties of fields, sections and the template.
#include "tests/e2e/EditSession.h"

namespace {

using namespace E2e;

// OPGEN definition numbers (sets.def / OPGEN.msg): OPER 2, GEODATUM 5, POSIT 9 (field 1 has the
// alternatives 1 and 2, field 2 is the composite date-time group, entry 3).
constexpr int kOper = 2;
// GEODATUM's definition has fewer than nine field positions, which the early-stop cases of
// SetFieldValueWritesTheFieldAndCreatesAMissingSet rely on.
constexpr int kGeodatum = 5;
// POSIT is used both for its field 1 with two alternatives (capping "alt") and for its field 2,
// the composite date-time group, which can be expanded and then replaced.
constexpr int kPosit = 9;

// Each test gets a fresh fixture, so every test starts from the unedited OPGEN sample opened in
// SetUp.
class FieldEdit : public EditSession
{
protected:
    void SetUp() override
    {
        EditSession::SetUp();
        // The tree as Open answered it, before any edit; node ids and paths for
        // expandCompositeField are looked up in it.
        tree_ = Open("opgen-valid.txt");
    }
    Json tree_;
};

TEST_F(FieldEdit, SetFieldValueWritesTheFieldAndCreatesAMissingSet)
{
    // GEODATUM already exists in the sample, so this only writes field 1; the empty fields after
    // it show as the trailing slashes.
    Json reply = CallJson("setFieldValue", {{"setPn", kGeodatum}, {"fieldPn", 1}, {"value", "W84"}});
    EXPECT_TRUE(reply.contains("message")) << reply.dump();
    EXPECT_NE(Download().find("GEODATUM/W84//"), std::string::npos);

    // OPER is absent from the sample, so this call creates the set; the reply's first message node
    // is the new set.
    reply = CallJson("setFieldValue", {{"setPn", kOper}, {"fieldPn", 1}, {"value", "BLUE HERON"}});
    ASSERT_TRUE(reply.contains("message")) << reply.dump();
    EXPECT_EQ(reply["message"][0].value("setId", ""), "OPER") << reply.dump();
    const std::string text = Download();
    const auto oper = text.find("OPER/BLUE HERON//");
    ASSERT_NE(oper, std::string::npos) << text;
    EXPECT_LT(text.find("EXER/"), oper);
    EXPECT_LT(oper, text.find("MSGID/"));

    // Stops early, changing nothing: unknown set, a position beyond the definition or before its
    // first field.
    const std::string before = Download();
    // Position 9 lies past GEODATUM's fields, and 0, -1 and -100 lie before its first field; each
    // call answers an empty object instead of an error.
    for (const int fieldPn : {9, 0, -1, -100}) {
        EXPECT_EQ(CallJson("setFieldValue", {{"setPn", kGeodatum}, {"fieldPn", fieldPn}, {"value", "EUR"}}),
                  Json::object())
            << fieldPn;
    }
    // Set 400 names no set; the call stops there with an empty object even though "value" is
    // missing.
    EXPECT_EQ(CallJson("setFieldValue", {{"setPn", 400}, {"fieldPn", 1}}), Json::object());
    // The text is unchanged, so none of the early stops wrote anything before returning.
    EXPECT_EQ(Download(), before);
    // Missing required member: refused naming it.
    EXPECT_EQ(ErrorCode("setFieldValue", {{"setPn", kGeodatum}}), 50006);
}

TEST_F(FieldEdit, SetFieldValueCapsTheAlternative)
{
    // "alt" 5 at a position with two alternatives takes the last one (a geographic name).
    Json reply =
        CallJson("setFieldValue", {{"setPn", kPosit}, {"fieldPn", 1}, {"alt", 5}, {"value", "KESTREL"}});
    // Alternative 5 is capped to 2, the geographic name, so KESTREL is written as a place rather
    // than rejected.
    ASSERT_TRUE(reply.contains("message")) << reply.dump();
    // The existing date-time group of field 2 follows the new value, so only field 1 changed.
    EXPECT_NE(Download().find("POSIT/KESTREL/171200ZMAR2026"), std::string::npos);
}

TEST_F(FieldEdit, SetFieldValueReplacesAnExpandedComposite)
{
    // The path to the POSIT set node; its second child, field 2, is appended to get the
    // composite's path.
    const Json dtg =
        PathWhere(tree_["message"], [](const Json& n) { return n.value("setId", "") == "POSIT"; });
    ASSERT_FALSE(dtg.empty());
    Json path = dtg;
    path.push_back((*NodeAt(tree_["message"], dtg))["children"][1]["id"]);
    // Expanding turns the date-time group into a composite node whose id is returned as the first
    // message node.
    const Json expanded = CallJson("expandCompositeField", {{"path", path}});
    ASSERT_TRUE(expanded.contains("message")) << expanded.dump();
    const std::string compositeId = expanded["message"][0]["id"];

    // Writing field 2 by value discards the expanded composite, and the reply names the node that
    // was replaced.
    const Json reply =
        CallJson("setFieldValue", {{"setPn", kPosit}, {"fieldPn", 2}, {"value", "181200ZMAR2026"}});
    EXPECT_EQ(reply.value("expandedFieldNodeId", ""), compositeId) << reply.dump();
    EXPECT_NE(Download().find("/181200ZMAR2026"), std::string::npos);
    // The composite left the tree for good: no undo record may reach it any more.
    EXPECT_TRUE(CallJson("undo").value("nothingToUndo", false)) << "the undo history was reset";
    // Undo had nothing to undo, so the new date-time group stays in the text.
    EXPECT_NE(Download().find("/181200ZMAR2026"), std::string::npos);
}

TEST_F(FieldEdit, FieldPropertiesComeBackFromTheGetter)
{
    // An empty "fieldNo" asks for no alternatives, so "Alternatives" comes back empty alongside
    // the defaults.
    const Json none =
        CallJson("getFieldProperties",
                 {{"prodNo", kPosit}, {"fieldPos", 1}, {"compNo", 0}, {"fieldNo", Json::array()}});
    EXPECT_EQ(none.dump(), R"({"HideField":false,"HiddenAlternatives":[],"CustomAlternativeNames":[],)"
                           R"("DefaultAlternative":0,"Alternatives":[],"Variables":[]})");

    // Success answers an empty object; properties given for "altNo" 2 apply only to that
    // alternative.
    EXPECT_EQ(
        CallJson("setFieldProperties",
                 {{"prodNo", kPosit},
                  {"fieldPos", 1},
                  {"compNo", 0},
                  {"altNo", 2},
                  {"HideField", true},
                  {"HiddenAlternatives", {0, 1, -3}},
                  {"CustomAlternativeNames", {{{"index", 2}, {"name", "PLACE"}}}},
                  {"DefaultAlternative", 2},
                  {"LegalValues",
                   {{"HiddenValues", {3}}, {"LegalValueDesc", {{{"index", 1}, {"description", "ONE"}}}}}},
                  {"DefaultValue", {{"Value", "KESTREL"}, {"IsVariable", false}}}}),
        Json::object());
    // Alternatives are answered in the order asked; only alternative 2 received a default value,
    // so alternative 1 has none.
    Json got = CallJson("getFieldProperties",
                        {{"prodNo", kPosit}, {"fieldPos", 1}, {"compNo", 0}, {"fieldNo", {1, 2}}});
    EXPECT_EQ(got["HideField"], true);
    EXPECT_EQ(got["HiddenAlternatives"], Json::array({1})) << "non-positive numbers are left out";
    EXPECT_EQ(got["CustomAlternativeNames"].dump(), R"([{"index":2,"name":"PLACE"}])");
    EXPECT_EQ(got["DefaultAlternative"], 2);
    ASSERT_EQ(got["Alternatives"].size(), 2u);
    EXPECT_FALSE(got["Alternatives"][0].contains("DefaultValue"));
    // Comparing the dump also checks the member order of the answer.
    EXPECT_EQ(got["Alternatives"][1].dump(),
              R"({"ReuseLastValue":false,"FavoriteValues":[],"HiddenValues":[3],)"
              R"("LegalValueDesc":[{"index":1,"description":"ONE"}],"DefaultValue":"KESTREL",)"
              R"("DefaultIsVariable":false,"DefaultValueLocked":false})");

    // An empty default value removes it.
    CallJson("setFieldProperties", {{"prodNo", kPosit},
                                    {"fieldPos", 1},
                                    {"compNo", 0},
                                    {"altNo", 2},
                                    {"DefaultValue", {{"Value", ""}, {"IsVariable", false}}}});
    // Asking only for alternative 2 puts it at index 0 of "Alternatives".
    got = CallJson("getFieldProperties",
                   {{"prodNo", kPosit}, {"fieldPos", 1}, {"compNo", 0}, {"fieldNo", {2}}});
    EXPECT_FALSE(got["Alternatives"][0].contains("DefaultValue")) << got.dump();
    // "IsVariable" is required.
    EXPECT_EQ(Call("setFieldProperties", {{"prodNo", kPosit},
                                          {"fieldPos", 1},
                                          {"compNo", 0},
                                          {"altNo", 2},
                                          {"DefaultValue", {{"Value", "X"}}}})
                  .status,
              472);
}

TEST_F(FieldEdit, SectionAndMessageProperties)
{
    // Before any change the section reports no operators and is not hidden.
    EXPECT_EQ(CallJson("getSectionProperties", {{"prodNo", kGeodatum}}).dump(),
              R"({"HideSet":false,"Operators":[]})");
    // The setter takes "HideSection" while the getter reports it as "HideSet".
    EXPECT_EQ(CallJson("setSectionProperties",
                       {{"prodNo", kGeodatum}, {"HideSection", true}, {"CustomSectionName", "DATUM"}}),
              Json::object());
    EXPECT_EQ(CallJson("getSectionProperties", {{"prodNo", kGeodatum}})["HideSet"], true);

    // The listed name is kept to show that an empty name restores it.
    const std::string listedName = CallJson("getMessageIdentification")["templateName"];
    EXPECT_EQ(CallJson("setMessageProperties", {{"Name", "MY OPGEN"}}), Json::object());
    EXPECT_EQ(CallJson("getMessageIdentification")["templateName"], "MY OPGEN");
    // An empty name goes back to the listed one.
    EXPECT_EQ(CallJson("setMessageProperties", {{"Name", ""}}), Json::object());
    EXPECT_EQ(CallJson("getMessageIdentification")["templateName"], listedName);
    // A non-object argument is still answered with 200, and the name stays as it was.
    EXPECT_EQ(Call("setMessageProperties", Json("not an object")).status, 200);
    EXPECT_EQ(CallJson("getMessageIdentification")["templateName"], listedName);
}

} // namespace
