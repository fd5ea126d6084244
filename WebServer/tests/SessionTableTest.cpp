// Session creation, re-attachment, lookup and the ends of a session.
#include "WebServer/Sessions/SessionInput.h"
#include "WebServer/tests/SessionTestSupport.h"

#include <regex>

namespace TealProxy::HttpServer::Testing {
namespace {

using SessionTableTest = SessionTest;

// Reads the shared table under tableLock, as ClearTable does when it empties it.
bool InTable(const std::string& key)
{
    std::lock_guard lock(Sessions().tableLock);
    return Sessions().sessions.count(key) != 0;
}

std::size_t TableSize()
{
    std::lock_guard lock(Sessions().tableLock);
    return Sessions().sessions.size();
}

TEST_F(SessionTableTest, NewSessionAnswersItsHeadersCookieAndFolder)
{
    dlib::outgoing_things answer;
    // ClearTable set the counter to 0, so this first session gets id 1 and incarnation 1.
    const auto session = Create({}, &answer);

    const std::string key = answer.headers["Zul-SessionKey"];
    // The same 16-character form IsValidSessionKey accepts, limited here to letters and digits.
    EXPECT_TRUE(std::regex_match(key, std::regex("[A-Za-z0-9]{16}"))) << key;
    EXPECT_EQ(answer.headers["Zul-SessionId"], "1");
    EXPECT_EQ(answer.headers["Zul-IncarnationNo"], "1");
    EXPECT_EQ(answer.headers["Zul-ApiVersion"], "5.7.1.0");
    // The cookie's name carries the session id, so a later request finds it as SessionMagic plus
    // the id it sends.
    EXPECT_EQ(answer.headers["Set-Cookie"], "SessionMagic1=" + key + "; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_EQ(session->sessionKey(), key);
    EXPECT_TRUE(InTable(key));
    // The session's folder is named by its key inside the process temporary folder SetUp pointed
    // at sessionsFolder_.
    EXPECT_EQ(session->sessionFolder(), (sessionsFolder_ / key).string());
    EXPECT_TRUE(std::filesystem::is_directory(session->sessionFolder()));
    EXPECT_EQ(lastSettings.sessionId, "1");
    EXPECT_EQ(lastSettings.sessionKey, key);
    EXPECT_TRUE(lastSettings.isLocalhost);
    // autoRecoverMinutes is 15; at 60,000,000 per minute the interval is 900,000,000, a count of
    // microseconds.
    EXPECT_EQ(session->autoRecoverInterval(), 15LL * 60000000);

    const std::vector<std::pair<std::string, std::string>> expected{{"@sessionId", "1"},
                                                                    {"@incarnation", "1"}};
    // The engine is told the id and incarnation as options, in that order, when it starts.
    EXPECT_EQ(record->options, expected);

    // The next session takes the next id and another key.
    dlib::outgoing_things second;
    // The counter moves to 2 and a new key is drawn; the first key is not reused.
    Create({}, &second);
    EXPECT_EQ(second.headers["Zul-SessionId"], "2");
    EXPECT_NE(second.headers["Zul-SessionKey"], key);
}

TEST_F(SessionTableTest, NoCookieSuppressesOnlyTheCookie)
{
    dlib::outgoing_things answer;
    // Only the exact lowercase "true" drops the cookie; "TRUE" still gets one, and the key header
    // is sent either way.
    Create({{"noCookie", "true"}}, &answer);
    EXPECT_EQ(answer.headers.count("Set-Cookie"), 0U);
    EXPECT_EQ(answer.headers.count("Zul-SessionKey"), 1U);

    dlib::outgoing_things other;
    Create({{"noCookie", "TRUE"}}, &other);
    EXPECT_EQ(other.headers.count("Set-Cookie"), 1U);
}

TEST_F(SessionTableTest, KnownKeyReattachesWithANewIdAndIncarnation)
{
    const auto session = Create();
    // Cleared so the check below sees only the options sent on re-attachment.
    record->options.clear();

    dlib::outgoing_things answer;
    // Re-attaching returns the same object but gives it id 2 from the counter and incarnation 2;
    // the api version header is left out and no entry is added.
    const auto again = Create({{"SessionKey", session->sessionKey()}}, &answer);
    EXPECT_EQ(again, session);
    EXPECT_EQ(answer.headers["Zul-SessionId"], "2");
    EXPECT_EQ(answer.headers["Zul-IncarnationNo"], "2");
    EXPECT_EQ(answer.headers["Zul-SessionKey"], session->sessionKey());
    EXPECT_EQ(answer.headers.count("Zul-ApiVersion"), 0U);
    EXPECT_EQ(session->incarnation(), 2U);
    const std::vector<std::pair<std::string, std::string>> expected{{"@sessionId", "2"},
                                                                    {"@incarnation", "2"}};
    EXPECT_EQ(record->options, expected);
    EXPECT_EQ(TableSize(), 1U);
}

// A key a browser sends only re-attaches the session that has it under that id: it never becomes
// a new session's key, and the cookie is read only for the id it is named after.
TEST_F(SessionTableTest, ABrowsersKeyIsNeverAdopted)
{
    const auto live = Create();
    const std::string gone = std::string("Error(404) ") + kSessionGoneText;
    struct Row
    {
        std::map<std::string, std::string> queries;
        std::string cookie; // value of SessionMagic7
        std::string error;
    };
    // Rows: a valid key in the cookie with spaces round it, a key in the query with an id, a key
    // without an id, a cookie ignored under noCookie, and an unknown key with the live session's
    // id, which is a 409 rather than a 404.
    const std::vector<Row> rows{
        {{{"SessionId", "7"}}, "  AbCdEfGh12345678 ", gone},
        {{{"SessionId", "7"}, {"SessionKey", "AbCdEfGh12345678"}}, "", gone},
        {{{"SessionKey", "AbCdEfGh12345678"}}, "", gone},
        {{{"SessionId", "7"}, {"noCookie", "true"}}, live->sessionKey(), "Error(400) Missing session cookie"},
        {{{"SessionId", "1"}, {"SessionKey", "AbCdEfGh12345678"}},
         "",
         std::string("Error(409) ") + kSessionIdInUseText},
    };
    for (const Row& row : rows) {
        dlib::incoming_things request = Request(row.queries);
        if (!row.cookie.empty()) {
            // The cookie is named after id 7 and the request marked same-origin, so only the key's
            // value makes these rows fail.
            request.cookies["SessionMagic7"] = row.cookie;
            request.headers["Sec-Fetch-Site"] = "same-origin"; // an own page's
        }
        dlib::outgoing_things answer;
        try {
            Session::create_session(request, answer);
            ADD_FAILURE() << "no error for " << row.error;
        } catch (const HttpExceptImpl& error) {
            EXPECT_EQ(std::string(error.what()), row.error);
        }
    }
    // No row added an entry: only the live session remains.
    EXPECT_EQ(TableSize(), 1U);

    // Without an id, a cookie of the next id's name is not read: the new session's key is drawn.
    dlib::incoming_things planted = Request({});
    // SessionMagic2 matches the id the next session will get, but without a SessionId no cookie is
    // read and the key is drawn afresh.
    planted.cookies["SessionMagic2"] = "AbCdEfGh12345678";
    dlib::outgoing_things answer;
    const auto fresh = Session::create_session(planted, answer);
    EXPECT_NE(fresh, live);
    EXPECT_EQ(fresh->sessionIdText(), "2");
    EXPECT_NE(fresh->sessionKey(), "AbCdEfGh12345678");
    EXPECT_EQ(answer.headers["Zul-SessionKey"], fresh->sessionKey());

    // The session's own key with its id, by cookie, re-attaches it.
    dlib::incoming_things again = Request({{"SessionId", "1"}});
    again.cookies["SessionMagic1"] = live->sessionKey();
    again.headers["Sec-Fetch-Site"] = "same-origin";
    EXPECT_EQ(Session::create_session(again, answer), live);
    // Re-attaching by cookie counts as a new incarnation, 1 to 2.
    EXPECT_EQ(answer.headers["Zul-IncarnationNo"], "2");
}

TEST_F(SessionTableTest, CreateRefusesBadOrMissingValuesAndCreatesNothing)
{
    struct Row
    {
        std::map<std::string, std::string> queries;
        std::string peer;
        std::string error;
    };
    // Rows: an id with no key or cookie, path-like and short keys, a 16-character key ending in a
    // newline, a path-like and a negative id, and a non-local peer.
    const std::vector<Row> rows{
        {{{"SessionId", "3"}}, "127.0.0.1", "Error(400) Missing session cookie"},
        {{{"SessionKey", "../../../home/u1"}}, "127.0.0.1", "Error(400) Invalid SessionKey"},
        {{{"SessionKey", ".."}}, "127.0.0.1", "Error(400) Invalid SessionKey"},
        {{{"SessionKey", "AbCdEfGh1234567\n"}}, "127.0.0.1", "Error(400) Invalid SessionKey"},
        {{{"SessionId", "1/../x"}, {"SessionKey", "AbCdEfGh12345678"}},
         "127.0.0.1",
         "Error(400) Invalid SessionId"},
        {{{"SessionId", "-1"}, {"SessionKey", "AbCdEfGh12345678"}},
         "127.0.0.1",
         "Error(400) Invalid SessionId"},
        {{}, "192.0.2.1", "Error(403) Access denied. TEAL Forms can only be accessed from localhost."},
    };
    for (const Row& row : rows) {
        dlib::outgoing_things answer;
        try {
            Session::create_session(Request(row.queries, row.peer), answer);
            ADD_FAILURE() << "no error for " << row.error;
        } catch (const HttpExceptImpl& error) {
            EXPECT_EQ(std::string(error.what()), row.error);
        }
    }
    EXPECT_EQ(TableSize(), 0U);
    // The engine count and the empty folder show every refusal comes before an engine or folder is
    // made.
    EXPECT_EQ(record->destroyed, 0); // no engine was started
    EXPECT_TRUE(std::filesystem::is_empty(sessionsFolder_));
}

TEST_F(SessionTableTest, ForwardedForCannotMakeARemotePeerLocal)
{
    dlib::incoming_things request = Request({}, "192.0.2.1");
    // X-Forwarded-For is not consulted for the local check: the connection's peer address decides.
    request.headers["X-Forwarded-For"] = "127.0.0.1";
    dlib::outgoing_things answer;
    EXPECT_THROW(Session::create_session(request, answer), HttpExceptImpl);

    // With the server option remote browsers are served, and the engine learns they are remote.
    SetServerOptionGiven(1);
    Session::create_session(request, answer);
    EXPECT_FALSE(lastSettings.isLocalhost);
}

TEST_F(SessionTableTest, EngineDataFolderOf104CharactersIsTheLimit)
{
    // One slash plus 103 characters makes 104, which is accepted; one more makes 105 and fails
    // with a 500, leaving only the first session.
    engineDataFolder = "/" + std::string(103, 'd');
    EXPECT_NO_THROW(Create());
    engineDataFolder += "d";
    try {
        Create();
        ADD_FAILURE() << "105 characters accepted";
    } catch (const HttpExceptImpl& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Error(500) The path of lemc is too long as it must not exceed 104 characters.");
    }
    EXPECT_EQ(TableSize(), 1U);
}

TEST_F(SessionTableTest, FailedEngineStartLeavesNoSessionAndNoFolder)
{
    // The engine factory calls lostConnection before building the engine; create_session must
    // surface it as an HttpExceptImpl and undo the entry, the folder and the live count.
    failEngineStart = true;
    EXPECT_THROW(Create(), HttpExceptImpl);
    EXPECT_EQ(TableSize(), 0U);
    EXPECT_TRUE(std::filesystem::is_empty(sessionsFolder_));
    EXPECT_EQ(LiveSessionCount(), 0);
}

TEST_F(SessionTableTest, GetSessionErrors)
{
    const auto session = Create();
    const std::string key = session->sessionKey();
    struct Row
    {
        std::map<std::string, std::string> queries;
        std::string error;
    };
    // Rows in order: no id, an id with neither key nor cookie (the message names the cookie it
    // looked for), an unknown key, a malformed key, a malformed id, a non-numeric incarnation.
    const std::vector<Row> rows{
        {{}, "Error(400) Missing SessionId"},
        {{{"SessionId", "7"}}, "Error(400) Missing SessionKey (and no cookie SessionMagic7)"},
        {{{"SessionId", "1"}, {"SessionKey", "ZZZZZZZZZZZZZZZZ"}},
         std::string("Error(404) ") + kSessionGoneText},
        {{{"SessionId", "1"}, {"SessionKey", "../x"}}, "Error(400) Invalid SessionKey"},
        {{{"SessionId", "1/../x"}, {"SessionKey", key}}, "Error(400) Invalid SessionId"},
        {{{"SessionId", "1"}, {"SessionKey", key}, {"IncarnationNo", "one"}},
         "Error(400) Invalid IncarnationNo"},
    };
    for (const Row& row : rows) {
        dlib::outgoing_things answer;
        try {
            Session::get_session(Request(row.queries), answer);
            ADD_FAILURE() << "no error for " << row.error;
        } catch (const HttpExceptImpl& error) {
            EXPECT_EQ(std::string(error.what()), row.error);
        }
    }

    // An outdated incarnation: another window of the same session. The key is not given away.
    dlib::outgoing_things answer;
    try {
        // Incarnation 5 differs from the session's 1, so the request is refused as a second
        // window; neither the error text nor the log may contain the key.
        Session::get_session(Request({{"SessionId", "1"}, {"SessionKey", key}, {"IncarnationNo", "5"}}),
                             answer);
        ADD_FAILURE() << "no error for an outdated incarnation";
    } catch (const HttpExceptImpl& error) {
        EXPECT_EQ(error.status(), 404);
        EXPECT_EQ(std::string(error.what()).rfind("Error(404) Second Window Session(", 0), 0U)
            << error.what();
        EXPECT_EQ(std::string(error.what()).find(key), std::string::npos);
        EXPECT_EQ(LogText().find(key), std::string::npos);
    }
    // The refusal also asks the browser to reset through Zul-Reset.
    EXPECT_EQ(answer.headers["Zul-Reset"], "true");
}

TEST_F(SessionTableTest, GetSessionFindsByQueryOrCookieAndResetsOnIncarnationZero)
{
    const auto session = Create();
    dlib::outgoing_things answer;
    // The matching incarnation 1 finds the session and changes nothing.
    EXPECT_EQ(Session::get_session(Request(Ids(*session, {{"IncarnationNo", "1"}})), answer), session);

    dlib::incoming_things byCookie = Request({{"SessionId", "1"}});
    byCookie.cookies["SessionMagic1"] = session->sessionKey();
    byCookie.headers["Sec-Fetch-Site"] = "same-origin";
    EXPECT_EQ(Session::get_session(byCookie, answer), session);
    // Found by cookie without IncarnationNo nothing is renumbered, so no incarnation header is
    // sent.
    EXPECT_EQ(answer.headers.count("Zul-IncarnationNo"), 0U);

    // Incarnation 0 asks for a reset: the incarnation moves 1 to 2 and the headers report it,
    // while the id stays 1.
    EXPECT_EQ(Session::get_session(Request(Ids(*session, {{"IncarnationNo", "0"}})), answer), session);
    EXPECT_EQ(answer.headers["Zul-IncarnationNo"], "2");
    EXPECT_EQ(answer.headers["Zul-SessionId"], "1");
    EXPECT_EQ(session->incarnation(), 2U);

    // The help form: id, key and incarnation taken from a path.
    dlib::outgoing_things help;
    // The path form takes id, key, incarnation and peer directly, and still refuses a malformed
    // key or an id that does not match the key.
    EXPECT_EQ(Session::get_session("1", session->sessionKey(), 2, help, "127.0.0.1"), session);
    EXPECT_THROW(Session::get_session("1", "../../etc/passwd", 2, help, "127.0.0.1"), HttpExceptImpl);
    EXPECT_THROW(Session::get_session("2", session->sessionKey(), 2, help, "127.0.0.1"), HttpExceptImpl);
}

// A link opened outside the browser carries the session cookie but not the key: named by the
// cookie alone, a session is changed (or reset) only on a request the browser marked same-origin,
// and only read otherwise.
TEST_F(SessionTableTest, TheCookieAloneChangesASessionOnlyOnASameOriginRequest)
{
    const auto session = Create();
    struct Row
    {
        std::optional<std::string> fetchSite;
        bool withKey;
        Session::Use use;
        std::string incarnation; // "" for none
        bool found;
    };
    // Same-origin is matched ignoring case and surrounding spaces; a query key works with any
    // fetch header or none; reads pass on the cookie alone except incarnation 0, which resets and
    // so counts as a change.
    const Row rows[] = {
        {"same-origin", false, Session::Use::Changes, "", true},
        {" Same-Origin ", false, Session::Use::Changes, "", true},
        {"none", false, Session::Use::Changes, "", false},
        {std::nullopt, false, Session::Use::Changes, "", false},
        {"none", true, Session::Use::Changes, "", true},
        {std::nullopt, true, Session::Use::Changes, "", true},
        {"none", false, Session::Use::Reads, "", true},
        {std::nullopt, false, Session::Use::Reads, "1", true},
        {std::nullopt, false, Session::Use::Reads, "0", false}, // a reset
    };
    for (const Row& row : rows) {
        std::map<std::string, std::string> queries{{"SessionId", "1"}};
        if (row.withKey) {
            queries["SessionKey"] = session->sessionKey();
        }
        if (!row.incarnation.empty()) {
            queries["IncarnationNo"] = row.incarnation;
        }
        dlib::incoming_things request = Request(queries);
        request.cookies["SessionMagic1"] = session->sessionKey();
        if (row.fetchSite) {
            request.headers["Sec-Fetch-Site"] = *row.fetchSite;
        }
        dlib::outgoing_things answer;
        const std::string trace = row.fetchSite.value_or("(no fetch headers)") + (row.withKey ? " key" : "") +
                                  (row.use == Session::Use::Reads ? " reads" : " changes") + " " +
                                  row.incarnation;
        if (row.found) {
            EXPECT_EQ(Session::get_session(request, answer, row.use), session) << trace;
        } else {
            try {
                Session::get_session(request, answer, row.use);
                ADD_FAILURE() << "taken: " << trace;
            } catch (const HttpExceptImpl& error) {
                EXPECT_EQ(error.status(), 403) << trace;
            }
        }
    }
    // The only incarnation-0 row was refused, so no row reset the session.
    EXPECT_EQ(session->incarnation(), 1U);

    // Re-attaching by the cookie resets the session: a change too.
    dlib::incoming_things reattach = Request({{"SessionId", "1"}});
    reattach.cookies["SessionMagic1"] = session->sessionKey();
    reattach.headers["Sec-Fetch-Site"] = "none";
    dlib::outgoing_things answer;
    // Both create_session and named_session refuse the cookie without same-origin, and the
    // incarnation is untouched.
    EXPECT_THROW(Session::create_session(reattach, answer), HttpExceptImpl);
    EXPECT_THROW(Session::named_session(reattach), HttpExceptImpl);
    EXPECT_EQ(session->incarnation(), 1U);
}

TEST_F(SessionTableTest, KilledSessionIsGoneAndEndsWithItsLastHolder)
{
    auto session = Create();
    const std::string key = session->sessionKey();
    const std::string folder = session->sessionFolder();
    // The session leaves the table and closes at once, but the shared_ptr the test holds keeps it
    // alive.
    killSession(session);
    EXPECT_FALSE(InTable(key));
    EXPECT_TRUE(session->isClosed());
    dlib::outgoing_things answer;
    EXPECT_THROW(Session::get_session(Request({{"SessionId", "1"}, {"SessionKey", key}}), answer),
                 HttpExceptImpl);

    // Still held by a request: the engine and the folder stay until it lets go.
    EXPECT_EQ(record->destroyed, 0);
    EXPECT_TRUE(std::filesystem::exists(folder));
    // Dropping the last holder destroys the engine and removes the folder.
    session.reset();
    EXPECT_EQ(record->destroyed, 1);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(LiveSessionCount(), 0);
}

TEST_F(SessionTableTest, CloseAllSessionsKeepsThemInTheTable)
{
    const auto first = Create();
    const auto second = Create();
    // Unlike killSession, closing all sessions leaves their entries in the table.
    closeAllSessions();
    EXPECT_TRUE(first->isClosed());
    EXPECT_TRUE(second->isClosed());
    EXPECT_EQ(TableSize(), 2U);
}

} // namespace
} // namespace TealProxy::HttpServer::Testing
