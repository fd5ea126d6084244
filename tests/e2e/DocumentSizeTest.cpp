// The size a session's message may have (Server/MaxDocumentSize, 1 MiB here) with the real program:
// every road that would make the message larger (an edit that grows values or adds elements, a
// text that replaces it, a message opened in its place) is refused whole with error 50032, which
// names the bound, and leaves the document as it was; below the bound the same roads work.
#include "base/text/PercentEncode.h"
#include "tests/e2e/EditSession.h"
#include "tests/support/GeneratedMessages.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace E2e;
using TestSupport::OpgenMessage;

constexpr std::size_t kBound = std::size_t{1} << 20U;

class DocumentSize : public EditSession
{
protected:
    void Configure() override { installation_.SetConfigNumber(ConfigKeys::MaxDocumentSize, 1); }

    // A call whose arguments are too long for a URL: sent as a form body, as the editor does.
    Answer Posted(const std::string& function, const Json& arguments) const
    {
        return Http(port_, "POST", "/zul/api?" + session_,
                    {"Content-Type: application/x-www-form-urlencoded"},
                    "func=" + function + "&args=" + TextConversion::percentEncode(arguments.dump()));
    }

    // The message as the text form writes it.
    std::string Text() { return CallJson("getMessageAsText", {{"format", "text"}})["message"]; }

    // A refusal of the size bound, with what a browser shows of it.
    static void ExpectRefused(const Answer& answer, const std::string& what)
    {
        EXPECT_EQ(answer.status, 472) << what << ": " << answer.body.substr(0, 300);
        if (answer.status != 472) {
            return;
        }
        const Json error = Json::parse(answer.body);
        EXPECT_EQ(error.value("errorCode", 0), 50032) << what;
        EXPECT_NE(error.value("errorMessage", "").find("Server/MaxDocumentSize allows (1 MiB)"),
                  std::string::npos)
            << what << ": " << answer.body;
    }
};

// A small message whose one value is repeated eight times over at each step: the text would
// pass the bound within a few steps. The step that would is refused, and nothing of it applied.
TEST_F(DocumentSize, AReplacementThatWouldPassTheBoundIsRefusedWhole)
{
    Open("opgen-valid.txt");
    const Json grow = {{"replaceWhat", "NL26"},
                       {"replaceWith", "NL26NL26NL26NL26NL26NL26NL26NL26"},
                       {"replace", true},
                       {"matchCase", true}};
    std::string before = Download();
    int steps = 0;
    Answer step;
    for (; steps < 12; ++steps) {
        step = Call("replaceAll", grow);
        if (step.status != 200) {
            break;
        }
        before = Download();
        ASSERT_LE(before.size(), kBound + kBound / 10);
    }
    ASSERT_LT(steps, 12) << "the message was never refused";
    EXPECT_GE(steps, 2);
    ExpectRefused(step, "replaceAll");
    EXPECT_TRUE(Download() == before) << "the refused step changed the message";
    // The document goes on: undo takes back the last step that was made, which then fits again.
    EXPECT_EQ(Call("undo", Json::object()).status, 200);
    EXPECT_LT(Download().size(), before.size());
    EXPECT_EQ(Call("replaceAll", grow).status, 200);
    EXPECT_TRUE(Download() == before);
    // A value that takes the message to just below the bound fits: the size is the message's now.
    const std::size_t room = kBound - Download().size() - 1000;
    EXPECT_EQ(
        Posted("setFieldValue", {{"setPn", 5}, {"fieldPn", 1}, {"value", std::string(room, 'G')}}).status,
        200);

    // New values that would fit alone, in a message near the bound already.
    Open("opgen-valid.txt");
    ASSERT_EQ(Posted("setFieldValue", {{"setPn", 5}, {"fieldPn", 1}, {"value", std::string(700 * 1024, 'B')}})
                  .status,
              200);
    const std::string near = Download();
    ExpectRefused(
        Posted("replaceAll",
               {{"replaceWhat", "NL26"}, {"replaceWith", std::string(400 * 1024, 'C')}, {"replace", true}}),
        "replaceAll near the bound");
    EXPECT_TRUE(Download() == near) << "the refused replacement changed the message";
}

// Every character of every value replaced by 128 KiB: the new values are cut off as soon as they
// alone would pass the bound, so the engine never holds the many megabytes they would take.
TEST_F(DocumentSize, AReplacementStopsOnceItsNewValuesAlonePassTheBound)
{
    Open("opgen-valid.txt");
    const std::string original = Download();
    const std::vector<pid_t> engines = EngineChildren(program_->Pid());
    ASSERT_EQ(engines.size(), 1U);
    const long peakBefore = PeakResidentKiB(engines.front());
    ExpectRefused(
        Posted("replaceAll",
               {{"replaceWhat", "."}, {"replaceWith", std::string(128 * 1024, 'x')}, {"replace", true}}),
        "replaceAll");
    EXPECT_LT(PeakResidentKiB(engines.front()) - peakBefore, 24L * 1024);
    EXPECT_EQ(Download(), original);
}

TEST_F(DocumentSize, EveryRoadThatWouldPassTheBoundIsRefusedAndBelowItWorks)
{
    const Json tree = Open("opgen-valid.txt");
    const Json& top = tree["message"];
    const Json geodatum = PathWhere(top, [](const Json& n) { return n.value("setId", "") == "GEODATUM"; });
    ASSERT_FALSE(geodatum.empty());
    Json field = geodatum;
    field.push_back((*NodeAt(top, geodatum))["children"][0]["id"]);
    const int pn = (*NodeAt(top, geodatum))["pn"];
    const std::string sample = SampleText("opgen-valid.txt");
    const std::string firstSets = sample.substr(0, sample.find("GENTEXT"));

    struct Road
    {
        const char* function;
        std::function<Json(const std::string& value)> arguments;
    };
    const auto setWith = [pn](const std::string& value) {
        return Json{{"t", "SET"},
                    {"pn", pn},
                    {"children", {{{"t", "FLD"}, {"pn", pn}, {"an", 1}, {"v", value}, {"id", ""}}}}};
    };
    const Road roads[] = {
        {"changeFieldValue",
         [&](const std::string& v) {
             return Json{{"path", field}, {"newValue", v}};
         }},
        {"setFieldValue",
         [&](const std::string& v) {
             return Json{{"setPn", pn}, {"fieldPn", 1}, {"value", v}};
         }},
        {"insertElements",
         [&](const std::string& v) {
             return Json{{"path", geodatum}, {"insertionPoint", "asSuccessor"}, {"message", {setWith(v)}}};
         }},
        {"setMTFMessage",
         [&](const std::string& v) {
             return Json{{"message", sample + v}};
         }},
        {"changeFieldValue",
         [&](const std::string& v) {
             return Json{{"path", Json::array({"SOURCE"})}, {"newValue", sample + v}};
         }},
        {"loadMessage",
         [&](const std::string& v) {
             return Json{{"message", sample + "RMKS/" + v + "//\n"}, {"bestMatch", true}};
         }},
        {"loadContents",
         [&](const std::string& v) {
             return Json{{"pn", 0}, {"content", firstSets + "RMKS/" + v + "//\n"}, {"insertInMessage", true}};
         }},
        {"createMessage",
         [&](const std::string& v) {
             return Json{{"basicTemplate", "OPGEN"},
                         {"baseline", "APP-11(C) CHANGE01"},
                         {"identifier", "OPGEN"},
                         {"message", sample + "RMKS/" + v + "//\n"}};
         }},
    };
    const std::string tooLarge(kBound + 1000, 'A');
    for (const Road& road : roads) {
        const std::string original = Download();
        ExpectRefused(Posted(road.function, road.arguments(tooLarge)), road.function);
        EXPECT_EQ(Download(), original) << road.function;
    }
    // Below the bound each road is taken, in this order while the elements named are there.
    for (const Road& road : roads) {
        const Answer taken = Posted(road.function, road.arguments("ABC"));
        EXPECT_EQ(taken.status, 200) << road.function << ": " << taken.body.substr(0, 300);
    }
    EXPECT_NE(Download().find("ABC"), std::string::npos);
}

// Whatever the editor accepted and saved opens again: a message grown by replacements up to the
// bound, saved as text and opened from the file, saved as XML and uploaded in another session.
TEST_F(DocumentSize, WhatTheEditorAcceptedAndSavedOpensAgain)
{
    ASSERT_EQ(Posted("loadMessage", {{"message", OpgenMessage(1000000)}, {"bestMatch", true}}).status, 200);
    const Json grow = {
        {"replaceWhat", "FFG"}, {"replaceWith", "FFGQ"}, {"replace", true}, {"matchCase", true}};
    int steps = 0;
    Answer step;
    for (; steps < 12; ++steps) {
        step = Call("replaceAll", grow);
        if (step.status != 200) {
            break;
        }
    }
    ASSERT_LT(steps, 12) << "the message was never refused";
    ExpectRefused(step, "replaceAll");
    const std::string grown = Text();
    const std::string files = installation_.Files().string();
    ASSERT_EQ(Call("writeMessageToFile", {{"path", files}, {"file", "grown.txt"}}).body, "{}");
    ASSERT_EQ(Call("writeMessageToFile", {{"path", files}, {"file", "grown.xml"}}).body, "{}");
    Open("opgen-valid.txt");
    const Answer reopened =
        Call("loadMessageFromFile",
             {{"path", files}, {"file", "grown.txt"}, {"bestMatch", true}, {"importFile", false}});
    ASSERT_EQ(reopened.status, 200) << reopened.body.substr(0, 300);
    EXPECT_TRUE(Text() == grown);
    session_ = NewSession();
    Upload("grown.xml", ReadFile(installation_.Files() / "grown.xml"));
    const Answer uploaded = Call("loadMessageFromFile", {{"bestMatch", true}, {"importFile", false}});
    ASSERT_EQ(uploaded.status, 200) << uploaded.body.substr(0, 300);
    EXPECT_TRUE(Text() == grown);
}

// The message alone is measured, alike on every road: a text that loadMessage refuses, loadContents
// refuses too, and text around a message does not count.
TEST_F(DocumentSize, TheMessageAloneIsMeasuredAlikeOnEveryRoad)
{
    const std::string over = OpgenMessage(kBound + 100);
    Open("opgen-valid.txt");
    const std::string small = Download();
    ExpectRefused(Posted("loadMessage", {{"message", over}, {"bestMatch", true}}), "loadMessage");
    ExpectRefused(Posted("loadContents", {{"pn", 0}, {"content", over}, {"insertInMessage", true}}),
                  "loadContents");
    EXPECT_EQ(Download(), small);
    // A table of short rows whose widest cell pads every row of its column is measured as written:
    // refused on the roads that open and that replace a text, though its own bytes are few.
    std::string table = SampleText("optask-comms-table.txt");
    table.erase(table.find("CCTLIST") + 8);
    table += "/LINE/TITLE/FREQ/EMISSION\n/1/" + std::string(1100, 'X') + "/243.000/A3E";
    for (int row = 2; row <= 1000; ++row) {
        table += "\n/" + std::to_string(row) + "/A/-/A3E";
    }
    table += "//\n";
    ASSERT_LT(table.size(), kBound / 40);
    Open("optask-comms-table.txt");
    const std::string tables = Download();
    ExpectRefused(Posted("loadMessage", {{"message", table}, {"bestMatch", true}}), "loadMessage of a table");
    ExpectRefused(Posted("setMTFMessage", {{"message", table}}), "setMTFMessage of a table");
    EXPECT_EQ(Download(), tables);

    const std::string within = OpgenMessage(kBound - 10000);
    const std::string mail =
        "FROM: SOMEONE\n" + std::string(30000, 'X') + "\n\n" + within + "\n" + std::string(30000, 'Y') + "\n";
    ASSERT_GT(mail.size(), kBound);
    const Answer opened = Posted("loadMessage", {{"message", mail}, {"bestMatch", true}});
    EXPECT_EQ(opened.status, 200) << opened.body.substr(0, 300);
    EXPECT_TRUE(Text() == within);
}

} // namespace
