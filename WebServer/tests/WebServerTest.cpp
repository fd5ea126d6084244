// The adapter's answers for what escapes the router.
#include "WebServer/Http/WebServer.h"

#include "WebServer/Common/HttpException.h"
#include "base/log/ProgramLog.h"
#include "proxy/json/ProxyException.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace TealProxy::HttpServer;

// A thrown type unrelated to std::exception, used to reach the catch-all case.
struct Unusual
{
};

class AdapterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = TestSupport::MakeScratchFolder("teal-adapter");
        // Sends the log into the scratch folder so Logged() can search what AnswerRequest wrote.
        ProgramLog::SetLogFile((folder_ / "teal.log").string(), 5, 5000000);
    }
    void TearDown() override
    {
        // Restores the log target and the debug level before the folder holding the log file is
        // removed.
        ProgramLog::SetLogFile("-", 5, 5000000);
        ProgramLog::SetDebugLevel(0);
        std::filesystem::remove_all(folder_);
    }
    std::string Logged() const { return TestSupport::ReadFile(folder_ / "teal.log"); }

    std::filesystem::path folder_;
};

TEST_F(AdapterTest, EachKindOfExceptionGivesItsStatusTypeAndBody)
{
    // A case holds the handler, the expected status, Content-Type (empty when none is set), body,
    // and text the log must contain.
    struct Case
    {
        RequestHandler handler;
        unsigned short status;
        std::string contentType;
        std::string body;
        std::string logged;
    };
    const Case cases[] = {
        {[](std::ostream& out, const dlib::incoming_things&, dlib::outgoing_things&) { out << "fine"; }, 200,
         "", "fine", ""},
        {[](std::ostream& out, const dlib::incoming_things&, dlib::outgoing_things&) {
             out << "partial";
             // Text written before the throw is discarded, so the answer is only the error text.
             throw HttpExceptImpl("Router", 1, "f", false, 404, "Not Found");
         },
         404, "text/plain; charset=utf-8", "Error(404) Not Found", ""},
        {[](std::ostream&, const dlib::incoming_things&, dlib::outgoing_things&) {
             // A ProxyException becomes status 472 with its JSON text as the body.
             throw TealProxy::ProxyException(R"({"errorCode":50000})");
         },
         472, "application/json; charset=utf-8", R"({"errorCode":50000})", ""},
        {[](std::ostream&, const dlib::incoming_things&, dlib::outgoing_things&) {
             // Any other failure shows only kServerFailureText to the browser; its own text goes
             // to the log alone.
             throw std::runtime_error("boom");
         },
         500, "text/plain; charset=utf-8", kServerFailureText, " (500): boom"},
        {[](std::ostream&, const dlib::incoming_things&, dlib::outgoing_things&) { throw Unusual(); }, 500,
         "text/plain; charset=utf-8", kServerFailureText, " (500): Unknown exception."},
        // A failure the handler answers itself (a background call's queued reply) is hidden too.
        {[](std::ostream& out, const dlib::incoming_things&, dlib::outgoing_things& response) {
             // A handler's own error status with a body is also replaced by kServerFailureText,
             // and that body goes to the log.
             response.http_return = 502;
             out << "/src/parser.cpp: bad token";
         },
         502, "text/plain; charset=utf-8", kServerFailureText, " (502): /src/parser.cpp: bad token"},
        // A failure that explains itself to the browser keeps its message, with the reference.
        {[](std::ostream&, const dlib::incoming_things&, dlib::outgoing_things&) {
             // An ExplainedFailure keeps its message for the browser, followed by "Reference: "
             // and an 8-character reference that also appears in the log.
             throw ExplainedFailure("Link", 1, "f", 500, "The engine ended. Open the document again.");
         },
         500, "text/plain; charset=utf-8", "The engine ended. Open the document again. Reference: ",
         " (500): Error(500) The engine ended. Open the document again."},
        // 503 is the server's own notice to try again later.
        {[](std::ostream&, const dlib::incoming_things&, dlib::outgoing_things&) {
             throw HttpExceptImpl("Router", 1, "f", false, 503, "Try later");
         },
         503, "text/plain; charset=utf-8", "Error(503) Try later", ""},
    };
    for (const Case& c : cases) {
        dlib::incoming_things request("127.0.0.1", "127.0.0.1", 1, 2);
        dlib::outgoing_things response;
        // A header set before the call must survive whatever the handler does or throws.
        response.headers["Zul-SessionId"] = "7";
        const std::string answer = AnswerRequest(c.handler, request, response);
        if (c.body.ends_with("Reference: ")) {
            // The answer's reference leads to the log line with the failure's own text.
            ASSERT_TRUE(answer.starts_with(c.body)) << answer;
            // Everything after the expected text is the reference.
            const std::string reference = answer.substr(c.body.size());
            EXPECT_EQ(reference.size(), 8u);
            EXPECT_NE(Logged().find("error reference " + reference + " ("), std::string::npos) << Logged();
        } else {
            EXPECT_EQ(answer, c.body);
        }
        EXPECT_EQ(response.http_return, c.status);
        EXPECT_EQ(response.headers["Content-Type"], c.contentType);
        EXPECT_EQ(response.headers["Zul-SessionId"], "7");
        // For cases with empty logged text, find("") returns 0, so they pass whatever was logged.
        EXPECT_NE(Logged().find(c.logged), std::string::npos) << c.logged;
    }
}

TEST_F(AdapterTest, ApplicationErrorsAreLoggedFromDebugLevelTwo)
{
    const RequestHandler failing = [](std::ostream&, const dlib::incoming_things&, dlib::outgoing_things&) {
        throw TealProxy::ProxyException(R"({"errorCode":50031})");
    };
    // Each level answers the same ProxyException once; the line must then appear exactly once,
    // which happens only at level 2.
    for (const int level : {0, 1, 2}) {
        ProgramLog::SetDebugLevel(level);
        dlib::incoming_things request("127.0.0.1", "127.0.0.1", 1, 2);
        dlib::outgoing_things response;
        AnswerRequest(failing, request, response);
    }
    const std::string logged = Logged();
    const std::string line = R"(error returned: {"errorCode":50031})";
    ASSERT_NE(logged.find(line), std::string::npos);
    // The first and last occurrences at the same place means a single occurrence.
    EXPECT_EQ(logged.find(line), logged.rfind(line));
}

// A large answer (an engine's JSON) reaches the HTTP answer as the very buffer it arrived in; text
// written after it is kept in order.
TEST_F(AdapterTest, ABodyHandedOverIsNotCopied)
{
    const char* handedOver = nullptr;
    const RequestHandler whole = [&](std::ostream& out, const dlib::incoming_things&,
                                     dlib::outgoing_things&) {
        // 1 << 20 is 1,048,576 bytes, far beyond any small-string buffer, so the data lives on the
        // heap and keeps its address across moves.
        std::string answer(1 << 20, 'j');
        handedOver = answer.data();
        // Moving the string lets AnswerRequest return that same buffer, and the comparison of
        // data() pointers below shows no copy was made.
        WriteBody(out, std::move(answer));
    };
    dlib::incoming_things request("127.0.0.1", "127.0.0.1", 1, 2);
    dlib::outgoing_things response;
    const std::string body = AnswerRequest(whole, request, response);
    EXPECT_EQ(body.data(), handedOver);
    EXPECT_EQ(body, std::string(1 << 20, 'j'));

    const RequestHandler around = [](std::ostream& out, const dlib::incoming_things&,
                                     dlib::outgoing_things&) {
        WriteBody(out, "b");
        out << "c";
        WriteBody(out, "d");
    };
    // Text written with << between two WriteBody calls lands between their bodies.
    EXPECT_EQ(AnswerRequest(around, request, response), "bcd");
}

} // namespace
