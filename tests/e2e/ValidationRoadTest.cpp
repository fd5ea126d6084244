// Validation with the real program: the shipped samples' errors as the browser gets them, one
// element tried with another value, sections, and the read-mode warning.
#include "tests/e2e/RealEngineSession.h"

#include <gtest/gtest.h>

namespace {

using namespace E2e;

// "<errorNumber> <setSfi>[/<fieldNumber>]" per error object, in list order.
std::vector<std::string> Summary(const Json& errors)
{
    std::vector<std::string> lines;
    for (const Json& error : errors) {
        std::string line =
            std::to_string(error["errorNumber"].get<int>()) + " " + error["setSfi"].get<std::string>();
        if (error.value("fieldNumber", 0) > 0) {
            line += "/" + std::to_string(error["fieldNumber"].get<int>());
        }
        lines.push_back(line);
    }
    return lines;
}

// The first node of the tree (depth first) for which the test holds.
const Json* FindNode(const Json& node, const std::function<bool(const Json&)>& test)
{
    if (node.is_object() && test(node)) {
        return &node;
    }
    if (node.is_object() && node.contains("children")) {
        return FindNode(node["children"], test);
    }
    if (node.is_array()) {
        for (const Json& child : node) {
            if (const Json* found = FindNode(child, test)) {
                return found;
            }
        }
    }
    return nullptr;
}

class ValidationRoad : public RealEngineSession
{
protected:
    // The first set holding a field of that value, and that field.
    std::pair<Json, Json> SetAndField(const std::string& value)
    {
        const Json tree = CallJson("getMessageTree", Json::object())["message"];
        Json set;
        Json field;
        FindNode(tree, [&](const Json& node) {
            const Json* found = node.value("t", "") != "SET" || !node.contains("children")
                                    ? nullptr
                                    : FindNode(node["children"], [&](const Json& f) {
                                          return f.value("t", "") == "FLD" && f.value("v", "") == value;
                                      });
            if (found != nullptr) {
                set = node;
                field = *found;
            }
            return found != nullptr;
        });
        EXPECT_FALSE(set.is_null()) << value;
        return {set, field};
    }
    // The element path of the first field holding the value: its set's id, then its own.
    Json FieldPath(const std::string& value)
    {
        const auto [set, field] = SetAndField(value);
        return Json::array({set.value("id", ""), field.value("id", "")});
    }
    // The "sections" entry of the set holding a field of that value.
    Json Section(const std::string& value)
    {
        const Json set = SetAndField(value).first;
        return {{"path", Json::array({set.value("id", "")})}, {"pn", set.value("pn", 0)}, {"epn", 0}};
    }
};

TEST_F(ValidationRoad, EachSampleAnswersItsErrorsUnderEveryName)
{
    const struct
    {
        const char* sample;
        std::vector<std::string> expected;
    } cases[] = {
        {"opgen-valid.txt", {}},
        {"optask-comms-valid.txt", {}},
        {"optask-ew-valid.txt", {}},
        {"genadmin-d-valid.txt", {}},
        {"k05.1-valid.txt", {}},
        {"k05.1-valid.xml", {}},
        {"opgen-faulty-values.txt", {"2 MSGID/4", "11 REF/4", "1 GEODATUM/1", "1 POSIT/3"}},
        // An unrecognised set is named as such.
        {"opgen-faulty-structure.txt", {"7 GEODATUM", "6 REF", "5 UNRECOG", "3 MSGID"}},
        {"optask-ew-faulty.txt", {"3 EMCONPL"}},
        {"optask-comms-faulty.txt", {"1 COMPLAN/4", "1 FREQPLAN/3"}},
    };
    for (const auto& c : cases) {
        if (std::string(c.sample) == "opgen-faulty-structure.txt") {
            // Its misplaced identification set hides its type: it is opened with its template.
            CallJson("loadMessage", {{"message", Sample(c.sample)},
                                     {"bestMatch", true},
                                     {"template",
                                      {{"basicTemplate", "OPGEN"},
                                       {"baseline", "APP-11(C) CHANGE01"},
                                       {"identifier", "OPGEN"}}}});
        } else {
            OpenSample(c.sample);
        }
        const Json errors = CallJson("validateMessage", Json::object());
        ASSERT_TRUE(errors.is_array()) << c.sample << errors.dump();
        EXPECT_EQ(Summary(errors), c.expected) << c.sample << " " << errors.dump();
        for (const char* name : {"validateSection", "validateField"}) {
            EXPECT_EQ(Call(name, Json::object()).body, errors.dump()) << name << " " << c.sample;
        }
        EXPECT_EQ(CallJson("validateReadMode", Json::object()),
                  Json::parse(c.expected.empty() ? R"([{"displayWarning":false}])"
                                                 : R"([{"displayWarning":true}])"))
            << c.sample;
    }
}

TEST_F(ValidationRoad, FieldTriedWithAnotherValueKeepsItsOwn)
{
    OpenSample("opgen-valid.txt");
    const std::vector<std::string> before = TreeValues();
    const Json path = FieldPath("WGE");

    const Json bad = CallJson("validateField", {{"path", path}, {"value", "NOWHERE"}, {"an", 1}});
    EXPECT_EQ(Summary(bad), std::vector<std::string>{"1 GEODATUM/1"}) << bad.dump();
    EXPECT_EQ(CallJson("validateField", {{"path", path}}), Json::array());
    // "operator" names a variable and wins over "value": an unknown variable gives an empty value,
    // which the mandatory field refuses.
    const Json empty =
        CallJson("validateField", {{"path", path}, {"operator", "NO_SUCH_VARIABLE"}, {"value", "WGE"}});
    EXPECT_EQ(empty.size(), 1u) << empty.dump();
    EXPECT_EQ(TreeValues(), before);

    // A path that leads nowhere validates nothing.
    EXPECT_EQ(CallJson("validateField", {{"path", Json::array({"SET0"})}, {"value", "X"}}), Json::array());
}

TEST_F(ValidationRoad, SectionsAreValidatedOneByOne)
{
    OpenSample("opgen-faulty-values.txt");
    const Json errors =
        CallJson("validateSection", {{"sections", Json::array({Section("A"), Section("XYZ")})}});
    EXPECT_EQ(Summary(errors), (std::vector<std::string>{"11 REF/4", "1 GEODATUM/1"})) << errors.dump();
    // The section's errors count from the start of the message, as those of the whole message do.
    const Json whole = CallJson("validateMessage", Json::object());
    ASSERT_EQ(errors.size(), 2u);
    ASSERT_EQ(whole.size(), 4u);
    EXPECT_EQ(errors[0]["setNumber"], whole[1]["setNumber"]) << whole.dump();
    EXPECT_EQ(errors[1]["setNumber"], whole[2]["setNumber"]) << whole.dump();

    // An empty list validates nothing, not the whole message.
    EXPECT_EQ(CallJson("validateSection", {{"sections", Json::array()}}), Json::array());
    // A list entry without "pn" fails the call, even when its path leads nowhere.
    const Answer missing =
        Call("validateSection", {{"sections", Json::array({{{"path", Json::array()}, {"epn", 0}}})}});
    EXPECT_EQ(missing.status, 500);
    EXPECT_NE(installation_.Log().find("'pn' node not found"), std::string::npos) << missing.body;
}

TEST_F(ValidationRoad, WithoutDocumentOrJson)
{
    EXPECT_EQ(ErrorCode("validateMessage", Json::object()), 50021);
    EXPECT_EQ(ErrorCode("validateReadMode", Json::object()), 50021);
    OpenSample("opgen-valid.txt");
    const Answer notJson = CallText("validateMessage", "{not json");
    EXPECT_EQ(notJson.status, 200);
    EXPECT_EQ(notJson.body, "");
    EXPECT_EQ(CallText("validateMessage", "").body, "[]");
}

} // namespace
