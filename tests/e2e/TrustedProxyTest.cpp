// Behind a reverse proxy the server names in Server/TrustedProxies, each browser counts as the
// client the proxy forwards (X-Forwarded-For), so the per-address shares bound one browser, not
// all the browsers behind the proxy; from any other peer the header is ignored. The proxies and
// the other clients connect from addresses of 127.0.0.0/8, which all reach the loopback server.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/ClientConnection.h"
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace E2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kProxy = "127.0.0.3";
constexpr const char* kInnerProxy = "127.0.0.4";
constexpr const char* kOtherPeer = "127.0.0.5";

class TrustedProxy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installation_.SetConfig(ConfigKeys::TrustedProxies, std::string(kProxy) + "  " + kInnerProxy);
        installation_.SetConfigNumber(ConfigKeys::MaxSessionsPerClient, 1);
    }
    void Start()
    {
        port_ = FreePort();
        program_ = std::make_unique<Program>(installation_, ServerWords(installation_, port_));
        ASSERT_EQ(program_->WaitForUrlPort(), port_);
    }

    // The head of a request from the peer with that X-Forwarded-For ("": none), without its blank line.
    static std::string Head(const std::string& requestLine, const std::string& forwardedFor)
    {
        return requestLine + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" +
               (forwardedFor.empty() ? "" : "X-Forwarded-For: " + forwardedFor + "\r\n");
    }
    // The status of a session start sent from the peer with that X-Forwarded-For.
    int StartSession(const char* peer, const std::string& forwardedFor, std::string* query = nullptr)
    {
        ClientConnection start(port_, peer, Head("GET /zul/createSession", forwardedFor) + "\r\n");
        const int status = start.StatusWithin(30s);
        if (query != nullptr) {
            *query = "SessionId=" + start.Header("Zul-SessionId") +
                     "&SessionKey=" + start.Header("Zul-SessionKey");
        }
        return status;
    }
    // An upload to the session through the proxy for that browser: its head and `sent` bytes of a
    // body of `length`.
    std::unique_ptr<ClientConnection> Upload(const std::string& browser, const std::string& session,
                                             std::size_t length, const std::string& sent)
    {
        return std::make_unique<ClientConnection>(
            port_, kProxy,
            Head("POST /zul/upload?" + session, browser) +
                "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " + std::to_string(length) +
                "\r\n\r\n" + sent);
    }

    Installation installation_;
    std::uint16_t port_ = 0;
    std::unique_ptr<Program> program_;
};

TEST_F(TrustedProxy, EachForwardedBrowserHasItsOwnShareAndOthersCannotClaimOne)
{
    Start();
    struct Step
    {
        const char* peer;
        std::string forwardedFor;
        int status;
    };
    // One session per client address.
    const Step steps[] = {
        {kProxy, "10.0.0.1", 200},
        {kProxy, "10.0.0.1", 503},
        // What the browser writes in front of the proxy's entry is not its address.
        {kProxy, "10.0.0.9, 10.0.0.1", 503},
        {kProxy, "10.0.0.2", 200}, // another browser behind the same proxy
        // Through two trusted proxies: the address before them.
        {kInnerProxy, "10.0.0.3, " + std::string(kProxy), 200},
        {kProxy, "10.0.0.3", 503},
        // Any other peer is its own client, whatever it forwards.
        {kOtherPeer, "10.0.0.4", 200},
        {kOtherPeer, "10.0.0.5", 503},
        {kProxy, "10.0.0.4", 200},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(StartSession(step.peer, step.forwardedFor), step.status)
            << step.peer << " forwarding " << step.forwardedFor;
    }
}

TEST_F(TrustedProxy, TheLogNamesTheForwardedClient)
{
    installation_.SetConfigNumber(ConfigKeys::MaxBodyMemory, 1);
    Start();
    // A body longer than all the memory for bodies is refused and logged for its client.
    ClientConnection refused(port_, kProxy,
                             "POST /zul/api HTTP/1.0\r\nHost: 127.0.0.1\r\nX-Forwarded-For: 10.0.0.7\r\n"
                             "Content-Type: text/plain\r\nContent-Length: 2097152\r\n\r\n");
    EXPECT_EQ(refused.StatusWithin(30s), 413);
    ClientConnection ignored(port_, kOtherPeer,
                             "POST /zul/api HTTP/1.0\r\nHost: 127.0.0.1\r\nX-Forwarded-For: 10.0.0.8\r\n"
                             "Content-Type: text/plain\r\nContent-Length: 2097152\r\n\r\n");
    EXPECT_EQ(ignored.StatusWithin(30s), 413);
    const std::string log = installation_.Log();
    EXPECT_NE(log.find("request refused from 10.0.0.7:"), std::string::npos) << log;
    EXPECT_NE(log.find("request refused from 127.0.0.5:"), std::string::npos) << log;
    EXPECT_EQ(log.find("10.0.0.8"), std::string::npos) << log;
}

// The proxy's connections count for the proxy only until their heads are read: a browser's
// request still arriving through it holds a place among its browser's connections, so requests of
// other browsers through the same proxy do not push it out.
TEST_F(TrustedProxy, AForwardedRequestStillArrivingCountsForItsBrowser)
{
    installation_.SetConfigNumber(ConfigKeys::MaxWaitingPerClient, 2);
    installation_.SetConfigNumber(ConfigKeys::MaxUploads, 2); // one for each browser
    installation_.SetConfigNumber(ConfigKeys::RequestTimeout, 120);
    Start();
    const std::string part =
        "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.tlx\"\r\n\r\n";
    const std::string whole = part + "text\r\n--b--\r\n";
    std::vector<std::unique_ptr<ClientConnection>> arriving;
    for (const char* browser : {"10.0.0.1", "10.0.0.2"}) {
        std::string session;
        ASSERT_EQ(StartSession(kProxy, browser, &session), 200);
        arriving.push_back(Upload(browser, session, 64UL << 20, part + std::string(1UL << 20, 'a')));
        // The server reads a body only once the upload holds its slot: when it has read every byte
        // sent, the browser's one slot is taken, and another upload of the browser is refused.
        ASSERT_TRUE(Eventually([&] { return arriving.back()->ReadByServer(); }, 30s)) << browser;
        EXPECT_EQ(Upload(browser, session, whole.size(), whole)->StatusWithin(20s), 503) << browser;
    }
    // A third browser's request through the proxy comes in beside them and pushes neither out:
    // each still takes the next bytes of its body.
    EXPECT_EQ(StartSession(kProxy, "10.0.0.3"), 200);
    for (const auto& upload : arriving) {
        upload->Send(std::string(1024, 'a'));
        EXPECT_TRUE(Eventually([&] { return upload->ReadByServer(); }, 20s));
    }
}

} // namespace
} // namespace E2e
