// Session keys come from the server alone, and pages of other sites change nothing: the two roads
// by which someone else's page or link could choose a session's key, and an id taken over.
#include "base/text/PercentEncode.h"
#include "tests/e2e/EngineSession.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace E2e;
using TextConversion::percentEncode;
namespace fs = std::filesystem;

// A key someone chose: well formed, so only its origin can refuse it.
constexpr const char* kChosenKey = "Chosen0Key0By0Me";

// The id of "SessionId=<id>&SessionKey=<key>".
std::string IdOf(const std::string& session)
{
    return session.substr(10, session.find('&') - 10);
}

struct SessionName
{
    std::string id;
    std::string key;
    std::string Query() const { return "SessionId=" + id + "&SessionKey=" + key; }
};

class SessionKeys : public EngineProgram
{
protected:
    fs::path Home() const { return installation_.Folder() / "home"; }

    SessionName Created(const Answer& answer) const
    {
        EXPECT_EQ(answer.status, 200) << answer.body;
        return {answer.Header("zul-sessionid"), answer.Header("zul-sessionkey")};
    }
};

// Server mode: someone learns the next session id from a session of its own, makes the victim's
// browser follow one link that would plant its chosen key as the cookie of that id, and waits for
// the victim's editor to start its session, with or without "noCookie".
TEST_F(SessionKeys, APlantedCookieGivesNoOneTheVictimsSession)
{
    fs::create_directories(Home());
    StartServer(Home());
    std::string next = std::to_string(std::stoi(IdOf(session_)) + 1);
    for (const std::string start : {"/zul/createSession", "/zul/createSession?noCookie=true"}) {
        const std::string planted = "SessionId=" + next + "&SessionKey=" + kChosenKey;
        // No session has the key: the page is told the session timed out, and none is made.
        EXPECT_EQ(Get(port_, "/zul/createSession?" + planted).status, 404) << start;

        const SessionName victim =
            Created(Get(port_, start, {"Cookie: SessionMagic" + next + "=" + std::string(kChosenKey)}));
        EXPECT_NE(victim.key, kChosenKey) << start;
        ASSERT_EQ(CallApi(port_, victim.Query(), "loadMessage",
                          Json{{"message", SampleText("opgen-valid.txt")}, {"bestMatch", true}}.dump())
                      .status,
                  200);

        const Answer stolen = CallApi(port_, planted, "getMessageAsText", R"({"format":"text"})");
        EXPECT_EQ(stolen.status, 404) << start;
        EXPECT_EQ(stolen.body.find("LANTERN"), std::string::npos) << start;
        next = std::to_string(std::stoi(victim.id) + 1);
    }
}

// Console mode: any page the user visits sends plain GETs with a key it chose, a browser's
// fetch headers or none (an older browser), and tries to write a file into the user's home.
TEST_F(SessionKeys, APageOfAnotherSiteWritesNoFile)
{
    Start();
    fs::create_directories(Home());
    const std::string session = std::string("SessionId=777&SessionKey=") + kChosenKey;
    const std::string write =
        percentEncode(Json{{"path", Home().string()}, {"file", "stand-in.tlx"}, {"format", "text"}}.dump());
    // A page that says it is another site's is refused (403); one that says nothing (an older
    // browser) names a key no session has (404).
    const struct
    {
        std::vector<std::string> headers;
        int status;
    } pages[] = {
        {{}, 404},
        {{"Sec-Fetch-Site: cross-site"}, 403},
        {{"Origin: http://pages.example", "Sec-Fetch-Site: cross-site"}, 403},
    };
    for (const auto& page : pages) {
        const std::vector<std::string>& headers = page.headers;
        const std::string shown = headers.empty() ? "no fetch headers" : headers.back();
        EXPECT_EQ(Get(port_, "/zul/createSession?" + session + "&noCookie=true", headers).status, page.status)
            << shown;
        const auto call = [&](const std::string& function, const std::string& arguments) {
            return Get(port_, "/zul/api?" + session + "&func=" + function + "&args=" + arguments, headers);
        };
        EXPECT_EQ(call("loadMessage", percentEncode(Json{{"message", SampleText("opgen-valid.txt")}}.dump()))
                      .status,
                  page.status)
            << shown;
        EXPECT_EQ(call("writeMessageToFile", write).status, page.status) << shown;
    }
    EXPECT_FALSE(fs::exists(Home() / "stand-in.tlx"));

    // The user's own session, named by a page of another site with its right key, does nothing either.
    CallJson("loadMessage", {{"message", SampleText("opgen-valid.txt")}, {"bestMatch", true}});
    const Answer driven = Get(port_, "/zul/api?" + session_ + "&func=writeMessageToFile&args=" + write,
                              {"Sec-Fetch-Site: cross-site"});
    EXPECT_EQ(driven.status, 403);
    EXPECT_FALSE(fs::exists(Home() / "stand-in.tlx"));
}

// Server mode: someone who knows a victim's session id (ids are counted) sends the victim a link
// (mail, chat, a document) that would change the session; opened outside the browser's pages it
// carries the session cookie but not the key, and changes nothing. The editor's own pages, whose
// requests the browser marks same-origin, still use the cookie alone, and a link may read.
TEST_F(SessionKeys, ALinkOpenedOutsideTheBrowserDoesNotDriveTheSessionByItsCookie)
{
    fs::create_directories(Home());
    StartServer(Home());
    CallJson("loadMessage", {{"message", SampleText("opgen-valid.txt")}, {"bestMatch", true}});
    const std::string id = IdOf(session_);
    const std::string key = session_.substr(session_.find("SessionKey=") + 11);
    const std::string cookie = "Cookie: SessionMagic" + id + "=" + key;
    const std::string replace = "/zul/api?SessionId=" + id + "&func=setMTFMessage&args=" +
                                percentEncode(Json{{"message", "EXER/REPLACED BY A LINK//"}}.dump());
    for (const std::vector<std::string>& opened : std::vector<std::vector<std::string>>{
             {cookie, "Sec-Fetch-Site: none", "Sec-Fetch-Mode: navigate"}, {cookie}}) {
        const std::string shown = opened.size() > 1 ? opened[1] : "no fetch headers";
        for (const std::string& link :
             {replace, "/zul/killSession?SessionId=" + id, "/zul/createSession?SessionId=" + id,
              "/zul/ka?SessionId=" + id, "/zul/api?SessionId=" + id + "&IncarnationNo=0&func=getOptions"}) {
            EXPECT_EQ(Get(port_, link, opened).status, 403) << shown << ": " << link;
        }
        // Reading is not changing: the download answers.
        EXPECT_EQ(Get(port_, "/zul/download?SessionId=" + id, opened).status, 200) << shown;
    }
    const Answer text = Call("getMessageAsText", {{"format", "text"}});
    EXPECT_NE(text.body.find("LANTERN"), std::string::npos) << text.body;

    // The editor's own page: the cookie alone, same-origin.
    EXPECT_EQ(Get(port_, replace, {cookie, "Sec-Fetch-Site: same-origin"}).status, 200);
    EXPECT_NE(Call("getMessageAsText", {{"format", "text"}}).body.find("REPLACED BY A LINK"),
              std::string::npos);
    EXPECT_EQ(Get(port_, "/zul/killSession?SessionId=" + id, {cookie, "Sec-Fetch-Site: same-origin"}).status,
              200);
    EXPECT_EQ(Call("getOptions", Json::object()).status, 404);
}

// An id in use is not taken by a second session, whatever key comes with it.
TEST_F(SessionKeys, ALiveSessionsIdIsNotTakenOver)
{
    fs::create_directories(Home());
    StartServer(Home());
    const std::string id = IdOf(session_);
    const Answer taken = Get(port_, "/zul/createSession?SessionId=" + id + "&SessionKey=" + kChosenKey);
    EXPECT_EQ(taken.status, 409) << taken.body;
    EXPECT_FALSE(taken.HasHeader("zul-sessionid"));
    EXPECT_EQ(CallApi(port_, "SessionId=" + id + "&SessionKey=" + kChosenKey, "getOptions", "{}").status,
              404);
    EXPECT_EQ(Call("getOptions", Json::object()).status, 200);
}

} // namespace
