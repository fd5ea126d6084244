// The console front end over HTTP: static files, a session's life with its engine process,
// sequencing, queued answers, the watchdog and the console's "exit".
#include "base/config/ConfigKeys.h"
#include "tests/e2e/ConsoleFixture.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

namespace {

using namespace E2e;
using namespace std::chrono_literals;

constexpr const char* kGone =
    "Error(404) The service has been restarted, or the session was timed out. Please reload the "
    "page to start a new session.";

TEST_F(ConsoleProgram, PrintsTheStartUrlAndServesStaticFiles)
{
    EXPECT_TRUE(
        std::regex_match(program_->FirstLine(), std::regex(R"(^http://127\.0\.0\.1:\d+/forms\.html$)")))
        << program_->FirstLine();
    const Answer page = Get(port_, "/forms.html");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<html>forms</html>");
    const Answer missing = Get(port_, "/missing.html");
    EXPECT_EQ(missing.body, "Error(404) Not Found");
    EXPECT_EQ(missing.statusLine, "HTTP/1.0 404 Not Found");
    // The log says in words which file is missing where.
    const std::string log = installation_.Log();
    EXPECT_NE(log.find("Not found (404): no file \"missing.html\" in the document root " +
                       installation_.Root().string()),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("error(404)"), std::string::npos) << log;
    EXPECT_EQ(page.statusLine, "HTTP/1.0 200 OK");
    EXPECT_EQ(Get(port_, "/zul/API").body, "Error(404) Not Found");
    EXPECT_EQ(Get(port_, "/zul/custom").status, 404);
    const Answer bad = Get(port_, "zul/api");
    EXPECT_EQ(bad.body, "Error(400) Bad Request");
    EXPECT_EQ(bad.statusLine, "HTTP/1.0 400 Bad Request");
    // Another site's page that resolved its own name to this machine gets nothing.
    EXPECT_EQ(Get(port_, "/forms.html", {"Host: attacker.example:80"}).status, 403);
    EXPECT_TRUE(EngineChildren(program_->Pid()).empty());
}

TEST_F(ConsoleProgram, RouterRows)
{
    std::filesystem::create_directories(installation_.Root() / "a" / "b");
    // The bare "/zul" is the start page with a new session.
    const Answer start = Get(port_, "/zul/");
    EXPECT_EQ(start.body, "<html>forms</html>");
    EXPECT_EQ(start.Header("zul-sessionid"), "1");
    const BrowserSession session{"1", start.Header("zul-sessionkey")};
    // A page two folders down may put its folders in front of "zul".
    const std::string page = "Referer: http://127.0.0.1:" + std::to_string(port_) + "/a/b/forms.html";
    EXPECT_EQ(Get(port_, "/a/b/zul/api?" + session.Query() + "&func=echo&args=down", {page}).body, "down");
    EXPECT_EQ(Get(port_, "/a/b/zul/api?" + session.Query() + "&func=echo&args=down", {"Referer: /forms.html"})
                  .status,
              404);
    // Decoding comes before splitting.
    EXPECT_EQ(Get(port_, "/zul%2Fapi?" + session.Query() + "&func=echo&args=split").body, "split");
    EXPECT_EQ(Get(port_, "/zul/translate.xml?" + session.Query()).body, "Error(404) NotFound");
    // A help page that does not exist is asked of the session's engine (the stand-in does not know
    // the operation and answers with its error object).
    EXPECT_EQ(Get(port_, "/zul/help/a/b.html").body, "Error(400) Bad Request");
    const Answer help = Get(port_, "/zul/help/1/" + session.key + "/1/help/missing.html");
    EXPECT_EQ(help.status, 472);
    EXPECT_EQ(help.Header("content-type"), "application/json; charset=utf-8");
    EXPECT_NE(help.body.find(R"("argument":"getHelpPlaceholderMessage")"), std::string::npos) << help.body;
    EXPECT_EQ(Get(port_, "/zul/api?" + session.Query() + "&SequenceNo=x1&func=echo").body,
              "Error(400) Bad Request");
    EXPECT_EQ(Get(port_, "/zul/api?" + session.Query()).body, "Error(404) Missing func");
}

// An API call runs for GET and POST alone: any other method is answered 405 naming the two, and
// the operation does not run.
TEST_F(ConsoleProgram, ApiCallsRunForGetAndPostAlone)
{
    const BrowserSession session = CreateSession();
    const std::string target = "/zul/api?" + session.Query() + "&func=append&args=";
    for (const char* method : {"DELETE", "PUT", "PATCH", "OPTIONS", "HEAD"}) {
        SCOPED_TRACE(method);
        const Answer refused = Http(port_, method, target + method);
        EXPECT_EQ(refused.status, 405);
        EXPECT_EQ(refused.statusLine, "HTTP/1.0 405 Method Not Allowed");
        EXPECT_EQ(refused.Header("allow"), "GET, POST");
    }
    EXPECT_EQ(Get(port_, target + "get").body, "[get]");
}

// An auto-recover folder inside the folder "--home" names, which is also the document root: no
// route serves a copy there.
TEST_F(ConsoleProgram, NoRouteServesTheEnginesAutoRecoverCopies)
{
    const std::filesystem::path home = installation_.Root();
    installation_.SetConfig(ConfigKeys::AutoRecoverPath, (home / "autorecover").string());
    std::filesystem::create_directories(home / "autorecover");
    std::ofstream(home / "autorecover" / "default(1).tlx") << "UNSAVED";
    std::ofstream(home / "page.txt") << "PAGE";
    program_.reset();
    Start({"--home", home.string()});
    EXPECT_EQ(Get(port_, "/page.txt").body, "PAGE");
    const Answer copy = Get(port_, "/autorecover/default(1).tlx");
    EXPECT_EQ(copy.status, 404);
    EXPECT_EQ(copy.body.find("UNSAVED"), std::string::npos);
}

TEST_F(ConsoleProgram, ASessionLivesWithExactlyOneEngineUntilItIsKilled)
{
    const Answer created = Get(port_, "/zul/createSession");
    ASSERT_EQ(created.status, 200);
    const std::string key = created.Header("zul-sessionkey");
    EXPECT_TRUE(std::regex_match(key, std::regex("[A-Za-z0-9]{16}"))) << key;
    EXPECT_EQ(created.Header("zul-sessionid"), "1");
    EXPECT_EQ(created.Header("zul-incarnationno"), "1");
    EXPECT_EQ(created.Header("zul-apiversion"), "5.7.1.0");
    EXPECT_EQ(created.Header("set-cookie"), "SessionMagic1=" + key + "; Path=/; HttpOnly; SameSite=Strict");
    const std::vector<pid_t> engines = EngineChildren(program_->Pid());
    ASSERT_EQ(engines.size(), 1u);

    const BrowserSession session{"1", key};
    const Answer ok = Api(session, "SequenceNo=1&func=resetUndoStack&args=%7B%7D");
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.Header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(ok.body, R"({"do":{"seq":0,"undo":false,"redo":false}})");

    const Answer failed = Api(session, "SequenceNo=2&func=noSuchOp&args=%7B%7D");
    EXPECT_EQ(failed.status, 472);
    EXPECT_EQ(failed.Header("content-type"), "application/json; charset=utf-8");
    EXPECT_NE(failed.body.find(R"("errorCode":50000)"), std::string::npos) << failed.body;

    // On the editor's own pages' requests (same-origin) the cookie alone names the session too;
    // long arguments come by POST.
    const std::string longText(40000, 'x');
    const Answer posted = Http(port_, "POST", "/zul/api?SessionId=1",
                               {"Cookie: SessionMagic1=" + key, "Sec-Fetch-Site: same-origin",
                                "Content-Type: application/x-www-form-urlencoded"},
                               "func=echo&args=" + longText);
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(posted.body, longText);

    EXPECT_EQ(Get(port_, "/zul/killSession?" + session.Query()).status, 200);
    // Reaped, not left as a zombie.
    EXPECT_TRUE(Eventually([&] { return !ProcessExists(engines.front()); }));
    const Answer later = Api(session, "SequenceNo=3&func=resetUndoStack");
    EXPECT_EQ(later.status, 404);
    EXPECT_EQ(later.body, kGone);
}

TEST_F(ConsoleProgram, MalformedSessionValuesCreateNothing)
{
    const std::filesystem::path temporary =
        *std::filesystem::directory_iterator(installation_.TemporaryBase());
    for (const std::string query :
         {"SessionKey=..%2F..%2Fx", "SessionKey=abc", "SessionId=1%2F..%2Fx&SessionKey=AAAAAAAAAAAAAAAA"}) {
        const Answer answer = Get(port_, "/zul/createSession?" + query);
        EXPECT_EQ(answer.status, 400) << query;
    }
    EXPECT_TRUE(EngineChildren(program_->Pid()).empty());
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
    EXPECT_FALSE(std::filesystem::exists(installation_.Folder() / "tmp" / "x"));
}

// The editor's own pages are same-origin; what another site's page sends under /zul/ is refused,
// and its link to the start page serves the page but starts no session.
TEST_F(ConsoleProgram, RequestsOfAnotherSitesPagesChangeNothing)
{
    const std::string own = "http://127.0.0.1:" + std::to_string(port_);
    const Answer started =
        Get(port_, "/zul/createSession", {"Origin: " + own, "Sec-Fetch-Site: same-origin"});
    ASSERT_EQ(started.status, 200);
    const BrowserSession session{started.Header("zul-sessionid"), started.Header("zul-sessionkey")};
    EXPECT_EQ(
        Get(port_, "/zul/api?" + session.Query() + "&func=echo&args=own", {"Sec-Fetch-Site: none"}).body,
        "own");

    for (const std::vector<std::string>& headers : std::vector<std::vector<std::string>>{
             {"Sec-Fetch-Site: cross-site"},
             {"Sec-Fetch-Site: same-site"},
             {"Origin: null"},
             {"Origin: http://127.0.0.1:1"},
             {"Origin: https://127.0.0.1:" + std::to_string(port_) + ".example"},
             {"Origin: " + own, "Sec-Fetch-Site: cross-site"}}) {
        const std::string shown = headers.front();
        EXPECT_EQ(Get(port_, "/zul/api?" + session.Query() + "&func=echo&args=x", headers).status, 403)
            << shown;
        EXPECT_EQ(Get(port_, "/zul/createSession", headers).status, 403) << shown;
        EXPECT_EQ(Get(port_, "/zul/killSession?" + session.Query(), headers).status, 403) << shown;
        const Answer page = Get(port_, "/zul", headers);
        EXPECT_EQ(page.body, "<html>forms</html>") << shown;
        EXPECT_FALSE(page.HasHeader("zul-sessionkey")) << shown;
        EXPECT_EQ(Get(port_, "/forms.html", headers).status, 200) << shown;
    }
    EXPECT_EQ(EngineChildren(program_->Pid()).size(), 1U);
    EXPECT_EQ(Get(port_, "/zul/api?" + session.Query() + "&func=echo&args=still").body, "still");
}

TEST_F(ConsoleProgram, CallsSentOutOfOrderRunInSequenceOrder)
{
    const BrowserSession session = CreateSession();
    using Clock = std::chrono::steady_clock;
    auto call = [&](int number, int milliseconds) {
        return std::async(std::launch::async, [=, this] {
            const Answer answer = Api(session, "SequenceNo=" + std::to_string(number) +
                                                   "&func=sleep&args=" + std::to_string(milliseconds));
            return std::make_pair(answer, Clock::now());
        });
    };
    auto third = call(3, 100);
    auto second = call(2, 200);
    // Neither may run before the first has come.
    EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout);
    EXPECT_EQ(third.wait_for(0ms), std::future_status::timeout);
    auto first = call(1, 200);
    const auto [one, t1] = first.get();
    const auto [two, t2] = second.get();
    const auto [three, t3] = third.get();
    EXPECT_EQ(one.body, R"({"slept":200})");
    EXPECT_EQ(two.body, R"({"slept":200})");
    EXPECT_EQ(three.body, R"({"slept":100})");
    EXPECT_LT(t1, t2);
    EXPECT_LT(t2, t3);
    // A number that has passed is answered empty without running.
    const Answer late = Api(session, "SequenceNo=2&func=sleep&args=1");
    EXPECT_EQ(late.status, 200);
    EXPECT_EQ(late.body, "");
}

TEST_F(ConsoleProgram, BackgroundAnswersAndProgressArriveThroughKeepAlivePolls)
{
    const BrowserSession session = CreateSession();
    const Answer started = Api(session, "func=resetUndoStack&hndl=H1");
    EXPECT_EQ(started.status, 200);
    EXPECT_EQ(started.body, "Started in Background");
    const Answer result = Get(port_, "/zul/ka?" + session.Query() + "&timer=60000");
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.Header("zul-handle"), "H1");
    EXPECT_EQ(result.body, R"({"do":{"seq":0,"undo":false,"redo":false}})");

    const Answer failed = Api(session, "func=noSuchOp&hndl=H2");
    EXPECT_EQ(failed.body, "Started in Background");
    const Answer error = Get(port_, "/zul/ka?" + session.Query() + "&timer=60000");
    EXPECT_EQ(error.status, 472);
    EXPECT_EQ(error.Header("zul-handle"), "H2");

    const Answer progress = Api(session, "func=updateSchemas&notify=N1");
    EXPECT_EQ(progress.body, R"({"taken":[1,1]})");
    for (const std::string step : {"step 1", "step 2"}) {
        const Answer note = Get(port_, "/zul/ka?" + session.Query() + "&timer=60000");
        EXPECT_EQ(note.Header("zul-notify"), "N1");
        EXPECT_NE(note.body.find(step), std::string::npos) << note.body;
    }
}

TEST_F(ConsoleProgram, UploadedDocumentComesBackAsDownload)
{
    const BrowserSession session = CreateSession();
    // The download is named as the upload was; its plain name is the ASCII fallback of browsers
    // that do not read the UTF-8 one.
    struct Case
    {
        const char* uploaded;
        const char* download;
        const char* mail;
    };
    for (const Case& c :
         {Case{"C:\\in\\msg.txt", "attachment; filename=\"msg.txt\"; filename*=UTF-8''msg.txt",
               "attachment; filename=\"msg.eml\"; filename*=UTF-8''msg.eml"},
          Case{"rapport-\xc3\xa9t\xc3\xa9.ad3",
               "attachment; filename=\"rapport-_t_.ad3\"; filename*=UTF-8''rapport-%c3%a9t%c3%a9.ad3",
               "attachment; filename=\"rapport-_t_.eml\"; filename*=UTF-8''rapport-%c3%a9t%c3%a9.eml"}}) {
        SCOPED_TRACE(c.uploaded);
        const std::string body =
            std::string("--b0\r\nContent-Disposition: form-data; name=\"file\"; filename=\"") + c.uploaded +
            "\"\r\nContent-Type: text/plain\r\n\r\nEXER/X//\r\nMSGID/Y//\r\n--b0--\r\n";
        const Answer uploaded = Http(port_, "POST", "/zul/upload?" + session.Query(),
                                     {"Content-Type: multipart/form-data; boundary=b0"}, body);
        EXPECT_EQ(uploaded.status, 200);
        // The front end stores the file as it was sent (the stand-in engine hands it back as it is);
        // the engine takes the carriage returns out of a text when it opens it.
        const Answer download = Get(port_, "/zul/download?" + session.Query());
        EXPECT_EQ(download.body, "EXER/X//\r\nMSGID/Y//");
        EXPECT_EQ(download.Header("content-disposition"), c.download);
        const Answer mail = Get(port_, "/zul/eml?" + session.Query());
        EXPECT_EQ(mail.Header("content-type"), "message/rfc822");
        EXPECT_EQ(mail.Header("content-disposition"), c.mail);
        EXPECT_EQ(mail.body, "Content-Type: text/plain;\r\nX-Unsent: 1\r\n\r\nEXER/X//\r\nMSGID/Y//");
    }
}

TEST_F(ConsoleProgram, EmailExportRenewsTheSessionCookieOrAnswersTheEnginesError)
{
    const Answer created = Get(port_, "/zul/createSession");
    ASSERT_EQ(created.status, 200);
    ASSERT_TRUE(created.HasHeader("set-cookie"));
    const BrowserSession session{created.Header("zul-sessionid"), created.Header("zul-sessionkey")};

    const auto upload = [&](const std::string& text) {
        const std::string body =
            "--b0\r\nContent-Disposition: form-data; name=\"file\"; filename=\"m.tlx\"\r\n"
            "Content-Type: text/plain\r\n\r\n" +
            text + "\r\n--b0--\r\n";
        return Http(port_, "POST", "/zul/upload?" + session.Query(),
                    {"Content-Type: multipart/form-data; boundary=b0"}, body)
            .status;
    };
    // The engine's error object comes back as 472, with no cookie and no attachment.
    ASSERT_EQ(upload("x-refuse"), 200);
    const Answer failed = Get(port_, "/zul/eml?" + session.Query());
    EXPECT_EQ(failed.status, 472);
    EXPECT_EQ(failed.Header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(failed.body, R"({"errorMessage":"refused","errorCode":50001})");
    EXPECT_FALSE(failed.HasHeader("set-cookie"));
    EXPECT_FALSE(failed.HasHeader("content-disposition"));

    ASSERT_EQ(upload("EXER/X//"), 200);
    const Answer mail = Get(port_, "/zul/eml?" + session.Query());
    EXPECT_EQ(mail.status, 200);
    EXPECT_EQ(mail.Header("set-cookie"), created.Header("set-cookie"));
    EXPECT_EQ(mail.Header("content-disposition"), "attachment; filename=\"m.eml\"; filename*=UTF-8''m.eml");
}

TEST_F(ConsoleProgram, TheWatchdogAbortsASessionThatStopsPolling)
{
    // Without a shortest keep-alive period, so that a timer of a few milliseconds is taken as it is.
    program_.reset();
    installation_.SetConfigNumber(ConfigKeys::MinKeepAlivePeriod, 0);
    Start({});
    const BrowserSession session = CreateSession();
    const std::vector<pid_t> engines = EngineChildren(program_->Pid());
    ASSERT_EQ(engines.size(), 1u);
    // A timer of 4 ms makes the keep-alive interval 1 ms: the browser misses its checks at once.
    const Answer poll = Get(port_, "/zul/ka?" + session.Query() + "&timer=4");
    EXPECT_EQ(poll.status, 400);
    EXPECT_EQ(poll.body, "Error(400) Session Aborted");
    EXPECT_EQ(Api(session, "func=resetUndoStack").body, kGone);
    EXPECT_NE(installation_.Log().find("Aborting session " + session.id), std::string::npos);
    EXPECT_TRUE(Eventually([&] { return !ProcessExists(engines.front()); }));
}

// The keep-alive "timer" counts milliseconds: one too short to keep a session whose browser polls
// (a browser counting in seconds) is raised to the shortest period, and the log says so.
TEST_F(ConsoleProgram, ATimerTooShortToKeepASessionIsRaisedAndLogged)
{
    const BrowserSession session = CreateSession();
    const Answer poll = Get(port_, "/zul/ka?" + session.Query() + "&timer=120&limit=0");
    EXPECT_EQ(poll.status, 200) << poll.body;
    EXPECT_NE(installation_.Log().find(
                  "Keep-alive period (\"timer\", in milliseconds) of 120 ms asked in session " + session.id +
                  " is below the shortest of 10000 ms: 10000 ms are used"),
              std::string::npos)
        << installation_.Log();
    EXPECT_EQ(Api(session, "func=resetUndoStack").status, 200);
}

TEST_F(ConsoleProgram, ExitOnStandardInputEndsTheProgramAndItsEngines)
{
    CreateSession();
    CreateSession();
    const std::vector<pid_t> engines = EngineChildren(program_->Pid());
    EXPECT_EQ(engines.size(), 2u);
    const std::filesystem::path temporary =
        *std::filesystem::directory_iterator(installation_.TemporaryBase());
    EXPECT_TRUE(std::filesystem::is_directory(temporary));

    // Any other word is answered with the one that ends the program.
    program_->Send("EXIT");
    program_->Send("quit");
    program_->Send(" exit");
    EXPECT_TRUE(Eventually(
        [&] { return installation_.Log().find("invalid command \" exit\"") != std::string::npos; }));
    for (const char* word : {"EXIT", "quit", " exit"}) {
        EXPECT_NE(installation_.Log().find("invalid command \"" + std::string(word) +
                                           "\": \"exit\" ends the program"),
                  std::string::npos)
            << installation_.Log();
    }
    EXPECT_EQ(Get(port_, "/forms.html").status, 200);

    program_->Send("exit");
    EXPECT_EQ(program_->WaitForExit(5s), std::optional<int>(0));
    EXPECT_NE(program_->Output().find("CLI: Terminate"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(temporary));
    for (const pid_t engine : engines) {
        EXPECT_TRUE(Eventually([&] { return !ProcessRuns(engine); }));
    }
}

// Under nohup, "&" or "< /dev/null" standard input ends at once: that is no "exit", the console
// goes on serving until it is stopped.
TEST_F(ConsoleProgram, TheEndOfStandardInputDoesNotEndTheConsole)
{
    program_->CloseInput();
    ASSERT_TRUE(
        Eventually([&] { return installation_.Log().find("Standard input ended") != std::string::npos; }));
    EXPECT_EQ(Get(port_, "/forms.html").status, 200);
    EXPECT_FALSE(CreateSession().id.empty());
    program_->Signal(SIGTERM);
    EXPECT_EQ(program_->WaitForExit(5s), std::optional<int>(0));
}

} // namespace

// Ctrl-C and a termination request end the console as "exit" does, even while the console thread
// waits for a line on standard input.
class ConsoleStopSignal : public ConsoleProgram, public ::testing::WithParamInterface<int>
{
};

TEST_P(ConsoleStopSignal, EndsTheProgramClosesThePortAndRemovesTheTemporaryFolder)
{
    CreateSession();
    const std::vector<pid_t> engines = EngineChildren(program_->Pid());
    const std::filesystem::path temporary =
        *std::filesystem::directory_iterator(installation_.TemporaryBase());

    program_->Signal(GetParam());
    EXPECT_EQ(program_->WaitForExit(5s), std::optional<int>(0));
    EXPECT_EQ(Get(port_, "/forms.html").status, 0) << "the port still answers";
    EXPECT_FALSE(std::filesystem::exists(temporary));
    for (const pid_t engine : engines) {
        EXPECT_TRUE(Eventually([&] { return !ProcessRuns(engine); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleStopSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "Interrupt" : "Terminate");
                         });
