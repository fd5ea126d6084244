// Arguments of the wrong kind, and required arguments left out, over HTTP with the real program:
// one rule of the argument readers refuses them all with status 472 and error 50006 naming the
// argument, before anything changes (the document, its undo history, the packages, the exchange
// setup, the user templates).
#include "proxy/OperationTable.h"
#include "tests/e2e/EditSession.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace E2e;

class ArgumentRules : public EditSession
{
protected:
    // What a refused call must leave as it was.
    std::vector<std::string> State()
    {
        return {Download(), Call("getAllSchemas", Json::object()).body,
                Call("getMDESetup", Json::object()).body, Call("getUserTemplates", Json::object()).body};
    }
};

Json With(Json object, const char* name, const Json& value)
{
    object[name] = value;
    return object;
}

TEST_F(ArgumentRules, WrongKindsAndMissingArgumentsAreRefusedNamingTheArgument)
{
    const Json tree = Open("opgen-valid.txt");
    Json field = PathWhere(tree["message"], [](const Json& n) { return n.value("setId", "") == "GEODATUM"; });
    ASSERT_FALSE(field.empty());
    const Json set = field;
    field.push_back((*NodeAt(tree["message"], field))["children"][0]["id"]);
    const std::string folder = installation_.Folder().string();
    const Json system = {{"name", "Sys"}, {"import", Json::array()}, {"export", Json::array()}};
    ASSERT_EQ(Call("setMDESetup", {{"systems", {system}}}).status, 200);
    const Json opgen = {{"identifier", "OPGEN"},    {"baseline", "APP-11(C) CHANGE01"},
                        {"basicTemplate", "OPGEN"}, {"no", 0},
                        {"template", "T"},          {"description", ""}};
    const std::vector<std::string> before = State();

    const struct
    {
        const char* function;
        Json arguments;
        const char* named;
    } cases[] = {
        // Of the wrong kind.
        {"validateSection", {{"sections", {5}}}, "sections"},
        {"validateSection", {{"sections", {{{"path", field}, {"pn", "1"}, {"epn", 0}}}}}, "pn"},
        {"commitSchemas", {{"updatedSchemas", "x"}, {"deletedSchemas", Json::array()}}, "updatedSchemas"},
        {"commitSchemas",
         {{"updatedSchemas", Json::array()}, {"deletedSchemas", {{{"lemcListIndex", "0"}}}}},
         "lemcListIndex"},
        {"setMDESetup", {{"systems", {With(system, "name", 5)}}}, "name"},
        {"setMDESetup", {{"systems", "x"}}, "systems"},
        {"exportUserTemplate",
         {{"file", "t.tlt"}, {"path", folder}, {"template", With(opgen, "no", "x")}},
         "no"},
        {"setMTFMessage", {{"message", 5}}, "message"},
        {"replaceAll", {{"replaceWhat", 5}, {"replaceWith", "X"}, {"replace", true}}, "replaceWhat"},
        {"replaceAll", {{"replaceWhat", "WGE"}, {"replaceWith", "X"}, {"replace", "yes"}}, "replace"},
        {"setFieldValue", {{"setPn", "1"}, {"fieldPn", 1}, {"value", "X"}}, "setPn"},
        {"changeFieldValue", {{"path", field}, {"newValue", 5}}, "newValue"},
        // A path to an element that holds no value (a set).
        {"changeFieldValue", {{"path", set}, {"newValue", "X"}}, "path"},
        // A path to no element: a field's id without its set's.
        {"changeFieldValue", {{"path", {field.back()}}, {"newValue", "X"}}, "path"},
        {"insertElement",
         {{"path", field}, {"insertionPoint", 5}, {"message", Json::array()}},
         "insertionPoint"},
        {"insertElements", {{"path", field}, {"insertionPoint", "asSuccessor"}, {"message", 5}}, "message"},
        {"insertElements",
         {{"path", field}, {"insertionPoint", "asSuccessor"}, {"message", {{"t", "SET"}}}},
         "message"},
        {"insertElements",
         {{"path", field}, {"insertionPoint", "asSuccessor"}, {"message", Json::array()}},
         "message"},
        {"searchInTree", {{"path", Json::array()}, {"pattern", 5}, {"ignoreCase", false}}, "pattern"},
        {"getMessageAsText", {{"format", 5}}, "format"},
        {"writeMessageToFile", {{"path", folder}, {"file", 5}}, "file"},
        {"loadMessage", {{"message", SampleText("opgen-valid.txt")}, {"bestMatch", "yes"}}, "bestMatch"},
        {"loadMessage", {{"message", 5}, {"bestMatch", true}}, "message"},
        {"identify", {{"message", {"x"}}}, "message"},
        {"convert", {{"format", "source"}, {"message", nullptr}}, "message"},
        // No text: null is of another kind as well.
        {"loadMessage", {{"message", nullptr}, {"bestMatch", true}}, "message"},
        {"setMTFMessage", {{"message", nullptr}}, "message"},
        {"changeFieldValue", {{"path", {"SOURCE"}}, {"newValue", nullptr}}, "newValue"},
        {"locateFormattedMessage", {{"message", nullptr}}, "message"},
        // A value holding a NUL, which would cut it short where it is kept.
        {"changeFieldValue", {{"path", field}, {"newValue", std::string("WG\0E", 4)}}, "newValue"},
        {"replaceAll",
         {{"replaceWhat", "WGE"}, {"replaceWith", std::string("X\0Y", 3)}, {"replace", true}},
         "replaceWith"},
        {"convert", {{"format", "xml"}, {"message", 7}}, "message"},
        {"convert", {{"format", "source"}, {"message", {{"text", "EXER/X//"}}}}, "message"},
        {"executeMDEImport", {{"system", "Sys"}, {"operation", "take"}, {"bestMatch", 1}}, "bestMatch"},
        // Left out.
        {"doesFileExist", {{"path", "/"}}, "fileName"},
        {"isBinaryType", {{"basicTemplate", "K05.1"}}, "baseline"},
        {"setMDESetup", {{"systems", {{{"name", "B"}, {"import", Json::array()}}}}}, "export"},
        {"executeMDEImport", {{"system", "Sys"}, {"operation", "take"}}, "bestMatch"},
        {"loadMessage", {{"bestMatch", true}}, "message"},
        {"convert", {{"format", "source"}}, "message"},
        {"setFieldValue", {{"fieldPn", 1}, {"value", "X"}}, "setPn"},
        {"changeFieldValue", {{"newValue", "X"}}, "path"},
        {"insertElement", {{"path", field}, {"message", Json::array()}}, "insertionPoint"},
        {"validateSection", {{"sections", {{{"pn", 1}, {"epn", 0}}}}}, "path"},
        {"exportUserTemplate", {{"file", "t.tlt"}, {"path", folder}}, "template"},
        {"writeMessageToFile", {{"path", folder}}, "file"},
        {"commitSchemas", {{"updatedSchemas", Json::array()}}, "deletedSchemas"},
        {"createMessage", Json::object(), "basicTemplate"},
        {"applyTemplate", {{"basicTemplate", "OPGEN"}, {"identifier", "OPGEN"}}, "baseline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + c.arguments.dump());
        const Answer answer = Call(c.function, c.arguments);
        ASSERT_EQ(answer.status, 472) << answer.body;
        const Json error = Json::parse(answer.body);
        EXPECT_EQ(error["errorCode"], 50006);
        EXPECT_EQ(error["argument"], c.named);
        EXPECT_EQ(error["cause"].get<std::string>().rfind(c.named, 0), 0u) << answer.body;
        EXPECT_EQ(State(), before);
        EXPECT_TRUE(CallJson("undo", Json::object()).value("nothingToUndo", false)) << "nothing was recorded";
    }
}

// Argument text the engine cannot read is refused on every operation, before anything runs: text
// that is not JSON (a typing slip included) saying so, a text that is no UTF-8 (a lone surrogate
// escape, as JSON.stringify writes for a text cut inside an emoji, or bytes of another encoding)
// naming the argument it stands in and where in its text, counted as the character rule counts. An
// operation without arguments, or with empty ones, runs.
TEST_F(ArgumentRules, ArgumentTextTheEngineCannotReadIsRefusedOnEveryOperation)
{
    Open("opgen-valid.txt");
    const std::string folder = installation_.Folder().string();
    const std::vector<std::string> before = State();
    const struct
    {
        std::string text;
        const char* argument; // "" for text that is not JSON
        const char* where;    // of the character refused in the argument's text
    } unreadable[] = {
        {"{\"message\": broken", "", ""},
        {"{\"path\":\"\",\"file\":\"typo1.ad3\",}", "", ""},
        {"{'path':'','file':'typo1.ad3'}", "", ""},
        {"{\"path\":\"\",\"file\":\"typo1.ad3\"", "", ""},
        {"{\"message\":\"EXER/\\ud83d//\"}", "message", "character 6"},
        {"{\"message\":\"EXER/\\ud83d\"}", "message", "character 6"},
        {"{\"path\":[\"SOURCE\"],\"newValue\":\"\\udc00X\"}", "newValue", "character 1"},
        {"{\"message\":[{\"t\":\"FLD\",\"v\":\"A\\ud83dB\"}]}", "message[0].v", "character 2"},
        {"{\"file\":\"r\xE9sum\xE9.ad3\"}", "file", "character 2"},
        // A pair, an escaped quote and a character of two bytes are one character each.
        {"{\"newValue\":\"\\ud83d\\ude00\\\"\xC3\xA9\xE2\x82\"}", "newValue", "character 4"},
        {"{\"newValue\":\"AB\tC\"}", "newValue", "character 3"},
        {"{\"message\":\"EXER/X//\\r\\nMSGID/\\udbff\"}", "message", "line 2, character 7"},
    };
    // Operations whose argument is a text of its own, not JSON.
    const std::set<std::string> textArguments = {"saveState", "getHelpFile", "getHelpPlaceholderMessage"};
    for (const std::string_view name : TealProxy::ProxyFunctions::ListedOperationNames()) {
        const std::string function(name);
        if (textArguments.count(function) != 0) {
            continue;
        }
        for (const auto& c : unreadable) {
            SCOPED_TRACE(function + " " + c.text);
            const Answer answer = CallText(function, c.text);
            ASSERT_EQ(answer.status, 472) << answer.body;
            const Json error = Json::parse(answer.body);
            EXPECT_EQ(error["errorCode"], 50006);
            const std::string cause = error["cause"];
            if (*c.argument == '\0') {
                EXPECT_EQ(cause.rfind("the arguments are not JSON", 0), 0u) << cause;
            } else {
                EXPECT_EQ(error["argument"], c.argument) << answer.body;
                EXPECT_EQ(cause.rfind(std::string(c.argument) + ", " + c.where + ": ", 0), 0u) << cause;
            }
            EXPECT_NE(error["errorMessage"].get<std::string>().find(" Reason: " + cause), std::string::npos)
                << answer.body;
        }
    }
    EXPECT_EQ(State(), before);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(installation_.Folder())) {
        EXPECT_NE(entry.path().filename(), "typo1.ad3")
            << "a save of unreadable arguments wrote " << entry.path();
    }

    // Without arguments, or with empty ones, what the browser calls so runs.
    for (const char* function :
         {"getMessageTree", "getOptions", "validateMessage", "getMessageIdentification",
          "beginCompoundOperation", "endCompoundOperation", "resetUndoStack"}) {
        for (const char* text : {"", "{}"}) {
            SCOPED_TRACE(std::string(function) + " " + text);
            EXPECT_EQ(CallText(function, text).status, 200);
        }
    }
}

} // namespace
