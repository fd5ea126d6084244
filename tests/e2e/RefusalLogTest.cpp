// Every refused request leaves a line at the default log level that says what was refused and why,
// and so does a session the watchdog ends; no line names a place in the source, a session key or
// what the browser sent beyond the names of things.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/ConsoleFixture.h"

#include <string>
#include <vector>

namespace {

using namespace E2e;

class RefusalLog : public ConsoleProgram
{
protected:
    void SetUp() override
    {
        installation_.SetConfigNumber(ConfigKeys::MaxSessions, 3);
        // Without a shortest keep-alive period, so that a timer of a few milliseconds is taken as it is.
        installation_.SetConfigNumber(ConfigKeys::MinKeepAlivePeriod, 0);
        Start({});
    }
};

TEST_F(RefusalLog, EveryRefusalIsLoggedWithItsReason)
{
    const BrowserSession a = CreateSession();
    const BrowserSession b = CreateSession();
    const BrowserSession ended = CreateSession();
    EXPECT_EQ(Api(ended, "func=exit").status, 500);
    const BrowserSession third = CreateSession(); // in the place of the ended one
    const std::string unknownKey = "Zq7Zq7Zq7Zq7Zq7Z";

    struct Case
    {
        std::string target;
        const char* method;
        int status;
        std::string logged; // after "request refused (<status>): "
    };
    const std::vector<Case> cases{
        {"/zul/api?SessionId=" + a.id + "&SessionKey=" + b.key + "&func=echo&args=1", "GET", 404,
         "the session key given with session id " + a.id + " is another session's"},
        {"/zul/api?SessionId=" + a.id + "&SessionKey=" + unknownKey + "&func=echo&args=1", "GET", 404,
         "no session has the key given with session id " + a.id +
             " (it timed out or was ended, or the server was restarted)"},
        {"/zul/api?" + ended.Query() + "&func=echo&args=1", "GET", 404,
         "session " + ended.id + " has ended: its engine was lost"},
        {"/zul/api?" + a.Query() + "&func=echo&args=1", "DELETE", 405,
         "an API call runs for GET and POST alone, not for DELETE"},
        {"/zul/createSession", "GET", 503,
         "no session left for 127.0.0.1 (at most 3 of one client address, 3 in all: "
         "Server/MaxSessionsPerClient, Server/MaxSessions)"},
        {"/zul/api?SessionId=" + a.id + "&func=echo&args=1", "GET", 400,
         "Missing SessionKey (and no cookie SessionMagic" + a.id + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        const Answer answer = Http(port_, c.method, c.target);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        const std::string line = "request refused (" + std::to_string(c.status) + "): " + c.logged + "\n";
        EXPECT_NE(installation_.Log().find(line), std::string::npos) << installation_.Log();
    }
    EXPECT_EQ(Get(port_, "/zul/api?SessionId=" + a.id + "&func=echo").body,
              "Error(400) Missing SessionKey (and no cookie SessionMagic" + a.id + ")");

    // A session whose browser stopped polling: a timer of 4 ms gives it a period of 4 ms.
    const Answer poll = Get(port_, "/zul/ka?" + b.Query() + "&timer=4");
    EXPECT_EQ(poll.status, 400);
    EXPECT_NE(installation_.Log().find("Aborting session " + b.id +
                                       ": no call and no new keep-alive poll came within its keep-alive "
                                       "period of 4 ms (the browser has gone)\n"),
              std::string::npos)
        << installation_.Log();

    const std::string log = installation_.Log();
    for (const std::string& secret : {a.key, b.key, ended.key, third.key, unknownKey}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
    }
    for (const char* place : {".cpp", "TealProxy::"}) {
        EXPECT_EQ(log.find(place), std::string::npos) << place << " in\n" << log;
    }
}

} // namespace
