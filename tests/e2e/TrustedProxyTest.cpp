// Behind a reverse proxy the server names in Server/TrustedProxies, each browser counts as the
// client the proxy forwards (X-Forwarded-For), so the per-address shares bound one browser, not
// all the browsers behind the proxy; from any other peer the header is ignored. The proxies and
// the other clients connect from addresses of 127.0.0.0/8, which all reach the loopback server.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/ClientConnection.h"
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>
#include <memory>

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
        installation_.SetConfigNumber(ConfigKeys::MaxBodyMemory, 1);
        port_ = FreePort();
        program_ = std::make_unique<Program>(installation_, ServerWords(installation_, port_));
        ASSERT_EQ(program_->WaitForUrlPort(), port_);
    }

    // The status of a session start sent from the peer with that X-Forwarded-For ("": none).
    int StartSession(const char* peer, const std::string& forwardedFor)
    {
        const std::string header = forwardedFor.empty() ? "" : "X-Forwarded-For: " + forwardedFor + "\r\n";
        ClientConnection start(port_, peer,
                               "GET /zul/createSession HTTP/1.0\r\nHost: 127.0.0.1\r\n" + header + "\r\n");
        return start.StatusWithin(30s);
    }

    Installation installation_;
    std::uint16_t port_ = 0;
    std::unique_ptr<Program> program_;
};

TEST_F(TrustedProxy, EachForwardedBrowserHasItsOwnShareAndOthersCannotClaimOne)
{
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

} // namespace
} // namespace E2e
