// An engine's answer passes to its client as it arrives, in blocks, with the length the engine
// announced: it takes no room in the front end beyond its block, however long it is. A call whose
// answer is longer than its client address's share of the memory for bodies and answers
// (Server/MaxBodyMemory) has run once and gets its whole answer; downloads and e-mail exports of a
// large message that their clients do not read hold no copy of it in the front end; a client that
// stops reading is closed at its deadline and the session's next call is answered in step. The
// stand-in engine's "fill" makes an answer of the size asked for, "append" answers every value
// appended so far.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/ClientConnection.h"
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace E2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kThisClient = "127.0.0.1";
constexpr unsigned long kMiB = 1024UL * 1024;

class EngineAnswers : public ::testing::Test
{
protected:
    // 8 MiB in all, 4 MiB for one client address.
    void Start(int maxBodyMemory = 8)
    {
        installation_.SetConfigNumber(ConfigKeys::MaxBodyMemory, maxBodyMemory);
        installation_.SetConfigNumber(ConfigKeys::RequestTimeout, 5);
        port_ = FreePort();
        program_ = std::make_unique<Program>(installation_, ServerWords(installation_, port_));
        ASSERT_EQ(program_->WaitForUrlPort(), port_);
    }

    static std::string Request(const std::string& target)
    {
        return "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    }
    // A call on a connection of its own, whose answer is read as it comes.
    std::unique_ptr<ClientConnection> Call(const std::string& session, const std::string& function,
                                           const std::string& arguments) const
    {
        return std::make_unique<ClientConnection>(
            port_, kThisClient, Request("/zul/api?" + session + "&func=" + function + "&args=" + arguments));
    }
    // Uploads a message of that many bytes as the session's document.
    void UploadDocument(const std::string& session, std::size_t bytes) const
    {
        const std::string body =
            "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.ad3\"\r\n\r\n" +
            std::string(bytes, 'm') + "\r\n--b--\r\n";
        const Answer uploaded = Http(port_, "POST", "/zul/upload?" + session,
                                     {"Content-Type: multipart/form-data; boundary=b"}, body);
        ASSERT_EQ(uploaded.status, 200) << uploaded.body;
    }

    Installation installation_;
    std::unique_ptr<Program> program_;
    std::uint16_t port_ = 0;
};

TEST_F(EngineAnswers, ACallWhoseAnswerIsLongerThanItsAddresssShareRunsOnceAndGetsItWhole)
{
    Start();
    const std::string session = NewSession(port_);
    ASSERT_FALSE(session.empty());
    const long peakBefore = PeakResidentKiB(program_->Pid());

    // 64 MiB, sixteen times the address's share and eight times the memory in all.
    const auto filled = Call(session, "fill", std::to_string(64 * kMiB));
    EXPECT_EQ(filled->StatusWithin(60s), 200) << "a call that ran was not answered";
    EXPECT_EQ(filled->Header("Content-Length"), std::to_string(64 * kMiB));
    EXPECT_EQ(filled->Body().size(), 64 * kMiB);
    EXPECT_LT(PeakResidentKiB(program_->Pid()) - peakBefore, static_cast<long>(8 * kMiB / 1024))
        << "the answer was held in the front end";

    // An edit whose answer does not fit the address's share: it ran once, and its answer came.
    const std::string form = "func=append&args=%22" + std::string(5 * kMiB, 'v') + "%22";
    const auto edit = std::make_unique<ClientConnection>(
        port_, kThisClient,
        "POST /zul/api?" + session +
            " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: " +
            std::to_string(form.size()) + "\r\n\r\n" + form);
    EXPECT_EQ(edit->StatusWithin(60s), 200);
    EXPECT_EQ(edit->Body().size(), 5 * kMiB + 4);
    const auto next = Call(session, "append", "%22w%22");
    EXPECT_EQ(next->StatusWithin(60s), 200);
    EXPECT_EQ(next->Body().size(), 5 * kMiB + 8) << "the edit ran more than once, or not at all";

    // A background answer is still read whole, within the address's share: its poll finds a
    // failure in its place, and the engine link stays in step.
    EXPECT_EQ(
        Get(port_, "/zul/api?" + session + "&hndl=h1&func=fill&args=" + std::to_string(64 * kMiB)).status,
        200);
    const Answer polled = Get(port_, "/zul/ka?" + session + "&timer=60000");
    EXPECT_EQ(polled.status, 500);
    EXPECT_EQ(polled.Header("zul-handle"), "h1");
    EXPECT_EQ(Get(port_, "/zul/api?" + session + "&func=fill&args=16").body, R"("xxxxxxxxxxxxxx")");
}

// Downloads and e-mail exports of a 14 MiB message whose clients read nothing: each passes its
// blocks as the client takes them, so the front end holds no copy of the message however many
// there are, and each is closed at its deadline.
TEST_F(EngineAnswers, UnreadDownloadsOfALargeMessageHoldNoCopyOfIt)
{
    Start(16);
    constexpr std::size_t kMessage = 14 * kMiB;
    constexpr int kSessions = 8;
    std::vector<std::string> sessions;
    for (int i = 0; i < kSessions; ++i) {
        sessions.push_back(NewSession(port_));
        ASSERT_FALSE(sessions.back().empty());
        UploadDocument(sessions.back(), kMessage);
    }
    const long peakBefore = PeakResidentKiB(program_->Pid());
    std::vector<std::unique_ptr<ClientConnection>> unread;
    for (int i = 0; i < kSessions; ++i) {
        const char* verb = i % 2 == 0 ? "/zul/download?" : "/zul/eml?";
        unread.push_back(std::make_unique<ClientConnection>(port_, kThisClient, Request(verb + sessions[i])));
    }
    // Every answer is on its way, with the whole length announced.
    for (const auto& answer : unread) {
        ASSERT_TRUE(Eventually([&] { return answer->PeekedStatus() == 200; }, 30s));
    }
    EXPECT_LT(PeakResidentKiB(program_->Pid()) - peakBefore, static_cast<long>(16 * kMiB / 1024))
        << "the front end held the messages it sends";
    // Each holds its session's engine link until it is closed at its deadline, short of its
    // length: the session's next call is answered then, in step.
    for (int i = 0; i < kSessions; ++i) {
        const auto echo = Call(sessions[i], "echo", "in%20step");
        EXPECT_EQ(echo->StatusWithin(60s), 200);
        EXPECT_EQ(echo->Body(), "in step");
        EXPECT_TRUE(unread[i]->ClosedWithin(30s));
        EXPECT_LT(unread[i]->ReceivedBytes(), kMessage);
    }
    const Answer download = Get(port_, "/zul/download?" + sessions[0]);
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body.size(), kMessage);
    EXPECT_EQ(download.Header("content-length"), std::to_string(kMessage));
    const Answer mail = Get(port_, "/zul/eml?" + sessions[1]);
    EXPECT_EQ(mail.status, 200);
    EXPECT_EQ(mail.body.size(),
              kMessage + std::string("Content-Type: text/plain;\r\nX-Unsent: 1\r\n\r\n").size());
}

} // namespace
} // namespace E2e
