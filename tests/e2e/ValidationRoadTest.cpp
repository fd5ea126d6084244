// Validation with the real program: the shipped samples' errors as the browser gets them, one
// element tried with another value, sections, and the read-mode warning.
#include "tests/e2e/EditSession.h"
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
    // Opens the OPGEN sample and expands the date-time group of its first POSIT (field 2); answers
    // the path of the group's first sub-field, the day of the month.
    Json ExpandedDayOfPosit()
    {
        OpenSample("opgen-valid.txt");
        const Json tree = CallJson("getMessageTree", {{"recurse", true}})["message"];
        Json path = PathWhere(tree, [](const Json& n) { return n.value("setId", "") == "POSIT"; });
        if (path.empty()) {
            ADD_FAILURE() << tree.dump();
            return path;
        }
        path.push_back((*NodeAt(tree, path))["children"][1]["id"]);
        const Json expanded = CallJson("expandCompositeField", {{"path", path}});
        if (!expanded.contains("message")) {
            ADD_FAILURE() << expanded.dump();
            return Json::array();
        }
        path.back() = expanded["message"][0]["id"];
        path.push_back(expanded["message"][0]["children"][0]["id"]);
        return path;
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
            CallJson("loadMessage", {{"message", SampleText(c.sample)},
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

TEST_F(ValidationRoad, SubFieldErrorsNameTheirSetAndFieldOnEveryRoad)
{
    const Json path = ExpandedDayOfPosit();
    ASSERT_FALSE(path.empty());

    auto expectNamed = [](const Json& errors, const std::string& road) {
        ASSERT_EQ(errors.size(), 1u) << road << ": " << errors.dump();
        const Json& error = errors[0];
        EXPECT_EQ(error["setSfi"], "POSIT") << road << ": " << error.dump();
        EXPECT_EQ(error["fieldNumber"], 2) << road << ": " << error.dump();
        const std::string text = error["errorDesc"];
        EXPECT_NE(text.find("in field 2"), std::string::npos) << road << ": " << text;
        EXPECT_TRUE(text.find("of set POSIT") != std::string::npos ||
                    text.find("of set " + error["longSetSfi"].get<std::string>() + " ") != std::string::npos)
            << road << ": " << error.dump();
        EXPECT_TRUE(error["formatProperties"].is_array() && !error["formatProperties"].empty())
            << road << ": " << error.dump();
    };
    expectNamed(CallJson("validateField", {{"path", path}, {"value", "32"}, {"can", 1}, {"an", 2}}),
                "validateField");
    const Json changed =
        CallJson("changeFieldValue",
                 {{"path", path}, {"newValue", "32"}, {"validate", true}, {"fieldPos", 2}, {"compNo", 1}});
    expectNamed(changed["validate"], "changeFieldValue");
    expectNamed(CallJson("validateMessage", Json::object()), "validateMessage");
}

TEST_F(ValidationRoad, AnEmptySubFieldIsMissingOnlyWhenItsOccurrenceIsMandatory)
{
    const Json path = ExpandedDayOfPosit();
    ASSERT_FALSE(path.empty());
    const struct
    {
        const char* occ;
        std::vector<std::string> expected;
    } cases[] = {
        {"M", {"2 POSIT/2"}},
        {"MO", {"2 POSIT/2"}}, // only the first letter counts
        {"O", {}},
        {"", {}}, // as if absent
    };
    for (const auto& c : cases) {
        const Json errors =
            CallJson("validateField", {{"path", path}, {"value", ""}, {"can", 1}, {"occ", c.occ}});
        EXPECT_EQ(Summary(errors), c.expected) << "occ \"" << c.occ << "\": " << errors.dump();
    }
}

TEST_F(ValidationRoad, AnUnterminatedSetStaysAnErrorUntilItIsEdited)
{
    std::string text = SampleText("opgen-valid.txt");
    ASSERT_EQ(text.substr(text.size() - 3), "//\n");
    text.resize(text.size() - 3);
    const Json opened = CallJson("loadMessage", {{"message", text}, {"bestMatch", true}});
    ASSERT_TRUE(opened.contains("error")) << opened.dump();
    EXPECT_EQ(Summary(opened["error"]), std::vector<std::string>{"9 RMKS"}) << opened.dump();
    EXPECT_EQ(opened["error"][0]["longSetSfi"], "REMARKS") << opened.dump();

    EXPECT_EQ(Summary(CallJson("validateMessage", Json::object())), std::vector<std::string>{"9 RMKS"});
    EXPECT_EQ(CallJson("validateReadMode", Json::object()), Json::parse(R"([{"displayWarning":true}])"));
    // Another set's edit leaves it as it is; the user's own value for the set ends it.
    CallJson("changeFieldValue", {{"path", FieldPath("WGE")}, {"newValue", "W84"}});
    EXPECT_EQ(Summary(CallJson("validateMessage", Json::object())), std::vector<std::string>{"9 RMKS"});
    CallJson("changeFieldValue",
             {{"path", FieldPath("EXAMPLE WRITTEN FOR ENGINE TESTS.")}, {"newValue", "EXAMPLE ENDS HERE."}});
    EXPECT_EQ(CallJson("validateMessage", Json::object()), Json::array());
}

TEST_F(ValidationRoad, AVmfMessageThatDoesNotDecodeReportsThatAlone)
{
    // The packet of the sample, its user data cut short.
    OpenUpload("unit.vmf", SampleText("k05.1-valid.txt"), VmfTemplate());
    const std::string packet = Get(port_, "/zul/download?" + session_).body;
    ASSERT_GT(packet.size(), 10u);
    const Json opened = OpenUpload("cut.vmf", packet.substr(0, packet.size() - 10), VmfTemplate());
    EXPECT_EQ(opened.value("unableToParseMessage", false), true) << opened.dump();
    const Json errors = CallJson("validateMessage", Json::object());
    EXPECT_EQ(Summary(errors), std::vector<std::string>{"15 "}) << errors.dump();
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
    // A list entry without "pn" is refused naming it, even when its path leads nowhere.
    const Answer missing =
        Call("validateSection", {{"sections", Json::array({{{"path", Json::array()}, {"epn", 0}}})}});
    EXPECT_EQ(missing.status, 472);
    EXPECT_EQ(Json::parse(missing.body)["cause"], "pn") << missing.body;
}

TEST_F(ValidationRoad, WithoutDocumentOrJson)
{
    EXPECT_EQ(ErrorCode("validateMessage", Json::object()), 50021);
    EXPECT_EQ(ErrorCode("validateReadMode", Json::object()), 50021);
    OpenSample("opgen-valid.txt");
    const Answer notJson = CallText("validateMessage", "{not json");
    EXPECT_EQ(notJson.status, 472);
    EXPECT_EQ(Json::parse(notJson.body)["errorCode"], 50006);
    EXPECT_EQ(CallText("validateMessage", "").body, "[]");
}

} // namespace
