// Read mode through the real program and real engine processes: the three reply shapes of
// getReadModeMessage for the shipped samples, the duty matrix and task organisation of an OPGEN
// message, the plan matrices of the OPTASK samples, and message text that holds markup coming
// back escaped.
#include "tests/e2e/ReadModeSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace E2e;
using Json = nlohmann::ordered_json;

// Collects the member names in the order the object holds them; with ordered_json that is the
// order they were parsed in, so comparing the result with a vector checks both the names and their
// order.
std::vector<std::string> Keys(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// The content objects of one kind anywhere in the read-mode sections.
void Collect(const Json& node, const std::string& type, std::vector<Json>& found)
{
    // The "typ" member is looked up only after contains() confirms it exists, because a const
    // json's operator[] requires the key to be present.
    if (node.is_object() && node.contains("typ") && node["typ"] == type) {
        found.push_back(node);
    }
    // Children are searched after the node itself, including those of a match, so found ends up in
    // document order and also holds matches nested inside other matches.
    if (node.is_object() || node.is_array()) {
        for (const auto& [key, child] : node.items()) {
            Collect(child, type, found);
        }
    }
}

using ReadModeRoad = ReadModeSession;

TEST_F(ReadModeRoad, EveryReplyShape)
{
    // Before any message is loaded, the reply is exactly the unparsable flag and nothing else.
    EXPECT_EQ(Call("getReadModeMessage", Json::object()).body, R"({"unableToParseMessage":true})");

    const struct
    {
        const char* file;
        const char* standard;
    } samples[] = {{"opgen-valid.txt", "ADATP3"},        {"sitrep-valid.txt", "ADATP3"},
                   {"optask-comms-valid.txt", "ADATP3"}, {"optask-ew-valid.txt", "ADATP3"},
                   {"genadmin-d-valid.txt", "ADATP3"},   {"k05.1-valid.txt", "VMF"}};
    for (const auto& sample : samples) {
        Json more = Json::object();
        // The VMF text form carries no identification, so it is opened with its template.
        if (std::string(sample.file) == "k05.1-valid.txt") {
            more = {{"template",
                     {{"basicTemplate", "K05.1"}, {"baseline", "VMF6017C"}, {"identifier", "K05.1"}}}};
        }
        Load(SampleText(sample.file), more);
        const Json reply = CallJson("getReadModeMessage", Json::object());
        // Because the comparison is order-sensitive, a reply with the right members in a different
        // order also fails.
        EXPECT_EQ(Keys(reply), (std::vector<std::string>{"opt", "header", "sections", "StandardType"}))
            << sample.file;
        EXPECT_EQ(reply["StandardType"], sample.standard) << sample.file;
        EXPECT_FALSE(reply["sections"].empty()) << sample.file;
    }

    // A message that parses only with corrected field descriptors counts as unparsable.
    Load(SampleText("opgen-descriptors.txt"));
    // Once the descriptor corrections made during parsing are undone, the message no longer
    // parses, and the reply reports the schema references instead of sections.
    CallJson("revertChangesMadeDuringParsing", Json::object());
    const Json unparsable = CallJson("getReadModeMessage", Json::object());
    EXPECT_EQ(Keys(unparsable), (std::vector<std::string>{"unableToParseMessage", "schemaReferenceInMessage",
                                                          "schemaReference"}))
        << unparsable.dump();
}

TEST_F(ReadModeRoad, OpgenShowsItsDutyMatrixAndTaskOrganisation)
{
    Load(SampleText("opgen-valid.txt"));
    // This option is what puts a "pf":1 marker into the reply; the check at the end of the test
    // depends on it.
    const Json reply = CallJson("getReadModeMessage", {{"includePositionFieldMarkers", true}});
    std::vector<Json> duties;
    std::vector<Json> trees;
    Collect(reply["sections"], "dut", duties);
    Collect(reply["sections"], "tsk", trees);
    ASSERT_EQ(duties.size(), 1u) << reply.dump();
    // The first header cell is empty because it heads the duty-name column; "nhd" holds the
    // amplification label for each column.
    EXPECT_EQ(duties[0]["hdr"], Json({"", "FFG HALCYON", "FFG MERIDIAN", "AOR BRAMBLE"}));
    EXPECT_EQ(duties[0]["nhd"], Json({"Amplifications", "", "1)", ""}));
    EXPECT_EQ(duties[0]["rows"][0], Json({"AAW : ANTI-AIR WARFARE", "X", "S", "-"}));
    ASSERT_EQ(trees.size(), 1u) << reply.dump();
    // The root of the organisation is the first node of the only tree; its two children are the
    // task units.
    const Json& root = trees[0]["Nodes"][0];
    EXPECT_EQ(root["hierarchyNumber"], "471");
    EXPECT_GT(root["diagramHeight"].get<int>(), 0);
    ASSERT_EQ(root["Nodes"].size(), 2u);
    EXPECT_EQ(root["Nodes"][1]["units"], Json({"AOR BRAMBLE"}));
    EXPECT_EQ(root["Nodes"][1]["amplificationNumber"], "1)");
    EXPECT_NE(reply.dump().find(R"("pf":1)"), std::string::npos);
}

TEST_F(ReadModeRoad, MarkupInTheMessageComesBackEscaped)
{
    Load("MSGID/OPGEN/APP-11(C)/CHANGE01/CTF 471/0042/MAR//\n"
         "GENTEXT/SITUATION/<script>alert(1)</script>//\n"
         "TASKORG/1/<b>HQ<b>/CTF 471/FFG HALCYON//\n"
         "AMPN/<script>alert(2)</script>//\n"
         "DUTY/<i>FFG<i>/AAW//\n"
         "AMPN/<script>alert(3)</script>//\n");
    const Answer answer = Call("getReadModeMessage", Json::object());
    ASSERT_EQ(answer.status, 200) << answer.body;
    // The body must contain no '<' at all, so every bracket from the message text has been
    // escaped.
    EXPECT_EQ(answer.body.find('<'), std::string::npos) << answer.body;
    for (const char* escaped : {"&lt;script&gt;alert(1)&lt;/script&gt;", "&lt;b&gt;HQ&lt;b&gt;",
                                "&lt;script&gt;alert(2)&lt;/script&gt;", "&lt;i&gt;FFG&lt;i&gt;",
                                "&lt;script&gt;alert(3)&lt;/script&gt;"}) {
        EXPECT_NE(answer.body.find(escaped), std::string::npos) << escaped << " in " << answer.body;
    }
}

TEST_F(ReadModeRoad, OptaskSamplesShowTheirPlanMatrices)
{
    Load(SampleText("optask-ew-valid.txt"));
    std::vector<Json> emcon;
    // The EW sample holds two EMCON plans, in the order they appear in the message.
    Collect(CallJson("getReadModeMessage", Json::object())["sections"], "emc", emcon);
    ASSERT_EQ(emcon.size(), 2u);
    EXPECT_EQ(emcon[0]["secName"], "PLAN QUIET");
    EXPECT_EQ(emcon[1]["secName"], "PLAN OPEN");
    EXPECT_EQ(emcon[0]["rows"].size(), 2u) << emcon[0].dump();

    // A circuit title holding markup reaches the browser's plan escaped.
    std::string comms = SampleText("optask-comms-valid.txt");
    const std::string title = "/TASK GROUP COMMON/";
    // The title must be present in the sample: if find returns npos, replace throws
    // std::out_of_range.
    comms.replace(comms.find(title), title.size(), "/<B>X<I>/");
    Load(comms);
    const Answer answer = Call("getReadModeMessage", Json::object());
    ASSERT_EQ(answer.status, 200) << answer.body;
    std::vector<Json> plans;
    // The raw body is kept and parsed here so that the string checks below can run on the exact
    // text sent to the browser.
    Collect(Json::parse(answer.body)["sections"], "com", plans);
    ASSERT_EQ(plans.size(), 1u) << answer.body;
    EXPECT_FALSE(plans[0]["rows"].empty()) << plans[0].dump();
    EXPECT_NE(answer.body.find("&lt;B&gt;X&lt;I&gt;"), std::string::npos) << answer.body;
    // Checking for the raw "<B>" as well catches a reply that escapes only some copies of the
    // title.
    EXPECT_EQ(answer.body.find("<B>"), std::string::npos) << answer.body;
}

} // namespace
