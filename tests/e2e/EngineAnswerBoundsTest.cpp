// An engine's answer is read inside its client address's share of the memory for bodies and
// answers (Server/MaxBodyMemory), never whole before any bound applies: an answer that does not
// fit is dropped as it arrives and, the call having run, its connection is closed with nothing sent
// (never a 503 that would ask for the call again); a background call's poll gets a failure (500)
// under its handle; and the session's engine link stays in step for the next call. The stand-in
// engine's "fill" makes an answer of the size asked for; other clients connect from 127.0.0.2.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/ClientConnection.h"
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace E2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kThisClient = "127.0.0.1";
constexpr const char* kOtherClient = "127.0.0.2";
constexpr unsigned long kMiB = 1024UL * 1024;

class EngineAnswers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 8 MiB in all, 4 MiB for one client address.
        installation_.SetConfigNumber(ConfigKeys::MaxBodyMemory, 8);
        port_ = FreePort();
        program_ = std::make_unique<Program>(installation_, ServerWords(installation_, port_));
        ASSERT_EQ(program_->WaitForUrlPort(), port_);
        session_ = NewSession(port_);
        ASSERT_FALSE(session_.empty());
    }

    Answer Fill(unsigned long bytes, const std::string& extra = "") const
    {
        return Get(port_, "/zul/api?" + session_ + extra + "&func=fill&args=" + std::to_string(bytes));
    }
    // The same call from that address, on a connection of its own: its status once the server has
    // closed it, -1 when it closed with nothing sent.
    int FillFrom(const char* from, const std::string& session, unsigned long bytes) const
    {
        ClientConnection call(port_, from,
                              "GET /zul/api?" + session + "&func=fill&args=" + std::to_string(bytes) +
                                  " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        return call.StatusWithin(30s);
    }

    Installation installation_;
    std::unique_ptr<Program> program_;
    std::uint16_t port_ = 0;
    std::string session_;
};

TEST_F(EngineAnswers, AnAnswerBeyondTheMemoryForAnswersIsNeverReadWhole)
{
    const Answer fits = Fill(3 * kMiB);
    EXPECT_EQ(fits.status, 200);
    EXPECT_EQ(fits.body.size(), 3 * kMiB);

    const long peakBefore = PeakResidentKiB(program_->Pid());
    EXPECT_EQ(FillFrom(kThisClient, session_, 64 * kMiB), -1) << "a call that ran was answered";
    EXPECT_LT(PeakResidentKiB(program_->Pid()) - peakBefore, static_cast<long>(32 * kMiB / 1024));
    EXPECT_NE(installation_.Log().find("the answer of 'fill' (67108864 bytes) was dropped"),
              std::string::npos)
        << installation_.Log();
    EXPECT_NE(installation_.Log().find("'fill' has run; its connection is closed without the answer"),
              std::string::npos)
        << installation_.Log();

    // The dropped answer left the engine link in step: the next calls answer as they should.
    const Answer next = Get(port_, "/zul/api?" + session_ + "&func=echo&args=in%20step");
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, "in step");

    // A background answer is read the same way: its poll finds a failure in its place.
    EXPECT_EQ(Fill(64 * kMiB, "&hndl=h1").status, 200);
    const Answer polled = Get(port_, "/zul/ka?" + session_ + "&timer=60000");
    EXPECT_EQ(polled.status, 500);
    EXPECT_EQ(polled.Header("zul-handle"), "h1");
    EXPECT_NE(installation_.Log().find("background call 'fill' (h1) has run; its answer was dropped"),
              std::string::npos)
        << installation_.Log();
    EXPECT_EQ(Fill(16).body, R"("xxxxxxxxxxxxxx")");
}

TEST_F(EngineAnswers, AnAnswerCountsInItsClientsShareBesideWhatTheClientHolds)
{
    // Most of this address's share held by a body still arriving.
    const unsigned long held = 3 * kMiB + kMiB / 2;
    ClientConnection body(port_, kThisClient,
                          "POST /zul/api HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
                          "Content-Length: " +
                              std::to_string(held) + "\r\n\r\n");
    body.Send(std::string(held - 1024, 'a'));
    ASSERT_TRUE(Eventually([&] { return body.ReadByServer(); }, 20s)) << "the body is held";
    // A call whose answer does not fit beside it runs, and is closed without its answer.
    EXPECT_EQ(FillFrom(kThisClient, session_, kMiB), -1);
    // Another address's answer of the same size is sent.
    const std::string other = NewSession(port_);
    ClientConnection theirs(port_, kOtherClient,
                            "GET /zul/api?" + other + "&func=fill&args=" + std::to_string(kMiB) +
                                " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(theirs.StatusWithin(30s), 200);
    EXPECT_GT(theirs.ReceivedBytes(), kMiB);
}

} // namespace
} // namespace E2e
