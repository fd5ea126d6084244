// Slow, idle and malformed HTTP requests: a request must arrive within the request time, slow
// clients cannot take every connection, headers dlib cannot read answer 400, and a declared body
// takes memory only as it arrives, under a cap for all bodies at once.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/ClientConnection.h"
#include "tests/e2e/ConsoleFixture.h"

#include <fstream>
#include <sys/resource.h>
#include <thread>

namespace E2e {
namespace {

using namespace std::chrono_literals;

// A loopback connection that has sent `start` and nothing more; closed at the end.
class SlowClient : public ClientConnection
{
public:
    SlowClient(std::uint16_t port, const std::string& start) : ClientConnection(port, "127.0.0.1", start) {}
};

class ConnectionLimits : public ConsoleProgram
{
protected:
    void SetUp() override
    {
        // Room for a thousand connections on each side.
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &files);
        installation_.SetConfig(ConfigKeys::RequestTimeout, 2);
        Start({});
    }
};

TEST_F(ConnectionLimits, IdleAndSlowConnectionsAreClosedAfterTheRequestTime)
{
    SlowClient idle(port_, "");
    SlowClient slowHeaders(port_, "GET /zul/createSession HTTP/1.0\r\nHost: 127.0.0.1\r\n");
    SlowClient slowBody(port_, "POST /zul/createSession HTTP/1.0\r\nContent-Length: 100\r\n\r\nabc");
    // A long declared body earns no time before its bytes come.
    SlowClient longBody(port_, "POST /zul/createSession HTTP/1.0\r\nContent-Length: 268435456\r\n\r\nabc");
    EXPECT_TRUE(idle.ClosedWithin(15s));
    EXPECT_TRUE(slowHeaders.ClosedWithin(15s));
    EXPECT_TRUE(slowBody.ClosedWithin(15s));
    EXPECT_TRUE(longBody.ClosedWithin(15s));
    EXPECT_EQ(Get(port_, "/zul/createSession").status, 200);
}

TEST_F(ConnectionLimits, AThousandSlowClientsLeaveRoomForOthers)
{
    std::vector<std::unique_ptr<SlowClient>> clients;
    for (int i = 0; i < 1000; ++i) {
        clients.push_back(std::make_unique<SlowClient>(port_, "GET / HTTP/1.0\r\n"));
    }
    EXPECT_EQ(Get(port_, "/zul/createSession").status, 200);
}

TEST_F(ConnectionLimits, UnreadableContentLengthAnswers400)
{
    for (const std::vector<std::string>& headers : std::vector<std::vector<std::string>>{
             {"Content-Length: 1e3"}, {"Content-Length: 3", "Content-Length: 3"}, {"Content-Length: +3"}}) {
        EXPECT_EQ(Http(port_, "GET", "/zul/createSession", headers, "").status, 400) << headers.front();
    }
}

// A head that a proxy following the rules refuses is refused here too, rather than read another way
// than such a proxy or dlib's parser reads it: a line continued on the next (obs-fold), which read
// alone is a header of its own (a Content-Length that makes the server wait for a body, an Origin);
// a line without a colon, which the parser drops; white space before a colon; a NUL in a value; a
// request line without its version.
TEST_F(ConnectionLimits, HeadsReadOtherwiseElsewhereAnswer400)
{
    const std::string host = "Host: 127.0.0.1\r\n";
    for (const std::string& head : {
             "GET /forms.html HTTP/1.0\r\n" + host + "X-A: 1\r\n Content-Length: 10\r\n\r\n",
             "GET /forms.html HTTP/1.0\r\n" + host + "X-A: 1\r\n\tOrigin: http://elsewhere.example\r\n\r\n",
             "GET /forms.html HTTP/1.0\r\n" + host + "X-A 1\r\n\r\n",
             "GET /forms.html HTTP/1.0\r\n" + host + "Content-Length : 0\r\n\r\n",
             "GET /forms.html HTTP/1.0\r\n" + host + "X-A: a" + '\0' + "b\r\n\r\n",
             "GET /forms.html\r\n" + host + "\r\n",
             "GET  /forms.html HTTP/1.0\r\n" + host + "\r\n",
         }) {
        // The client sends nothing more: a server that waits for more is closed by the request time.
        const Answer answer = RawHttp(port_, head, true);
        EXPECT_EQ(answer.status, 400) << head;
        EXPECT_TRUE(answer.statusLine.ends_with(" 400 Bad Request")) << answer.statusLine;
    }
    EXPECT_EQ(RawHttp(port_, "GET /forms.html HTTP/1.0\r\n" + host + "X-A: 1\r\n\r\n").status, 200);
}

// A body framed by Transfer-Encoding is not read as if it were empty (a call without its fields), and
// with a Content-Length beside it neither framing is guessed at. A head line ending in a bare LF or
// CR could hide a Transfer-Encoding from the reader that frames the body and show it to the parser
// of the headers: such a head is refused whatever it holds.
TEST_F(ConnectionLimits, BodiesFramedByTransferEncodingAreRefused)
{
    const BrowserSession session = CreateSession();
    const std::string fields = "func=echo&args=framed";
    const std::string chunked = "15\r\n" + fields + "\r\n0\r\n\r\n";
    const std::string head = "POST /zul/api?" + session.Query() +
                             " HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\n";
    struct Case
    {
        std::string headers;
        int status;
    };
    for (const Case& c : std::vector<Case>{
             {"Transfer-Encoding: chunked\r\n", 501},
             {"transfer-encoding:  gzip, chunked\r\n", 501},
             {"Content-Length: " + std::to_string(chunked.size()) + "\r\nTransfer-Encoding: chunked\r\n",
              400},
             {"Transfer-Encoding: chunked\r\nContent-Length: " + std::to_string(chunked.size()) + "\r\n",
              400},
             {"X-A: a\nTransfer-Encoding: chunked\r\nContent-Length: " + std::to_string(chunked.size()) +
                  "\r\n",
              400},
             {"X-A: a\rTransfer-Encoding: chunked\r\nContent-Length: " + std::to_string(chunked.size()) +
                  "\r\n",
              400},
             {"X-A: a\nX-B: b\r\nContent-Length: " + std::to_string(fields.size()) + "\r\n", 400},
         }) {
        EXPECT_EQ(RawHttp(port_, head + c.headers + "\r\n" + chunked).status, c.status) << c.headers;
    }
    // The same fields with their length are the call.
    EXPECT_EQ(Http(port_, "POST", "/zul/api?" + session.Query(),
                   {"Content-Type: application/x-www-form-urlencoded"}, fields)
                  .body,
              "framed");
}

// The resident memory of a process in KiB (0 when it cannot be read).
long ResidentKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// A server run (browsers of other machines, no login) with a home folder of its own.
class RequestBodies : public ::testing::Test
{
protected:
    void Start()
    {
        port_ = FreePort();
        program_ = std::make_unique<Program>(installation_, ServerWords(installation_, port_));
        // Ready once it prints its URL, which it does once it listens.
        ASSERT_EQ(program_->WaitForUrlPort(), port_);
    }
    static std::string Post(unsigned long length, const std::string& type)
    {
        return "POST /zul/api HTTP/1.0\r\nContent-Type: " + type +
               "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    }

    Installation installation_;
    std::unique_ptr<Program> program_;
    std::uint16_t port_ = 0;
};

TEST_F(RequestBodies, DeclaredLengthsTakeNoMemoryBeforeTheBodyArrives)
{
    Start();
    const long before = ResidentKib(program_->Pid());
    std::vector<std::unique_ptr<SlowClient>> clients;
    for (const char* type : {"text/plain", "application/x-www-form-urlencoded", "text/plain"}) {
        clients.push_back(std::make_unique<SlowClient>(port_, Post(256UL << 20, type) + "abc"));
    }
    // The server took in the heads at once and sized three bodies of 256 MiB, which filled within
    // seconds; now nothing grows.
    long grown = 0;
    EXPECT_FALSE(Eventually(
        [&] {
            grown = ResidentKib(program_->Pid()) - before;
            return grown > 32L * 1024;
        },
        4s))
        << "KiB grown: " << grown << ", before: " << before;
    EXPECT_EQ(Get(port_, "/zul/createSession").status, 200);
}

TEST_F(RequestBodies, BodiesBeyondTheMemoryCapAreRefused)
{
    installation_.SetConfigNumber(ConfigKeys::MaxBodyMemory, 1);
    installation_.SetConfig(ConfigKeys::RequestTimeout, 30);
    Start();
    // Longer than the cap: refused before any of it is read.
    const Answer tooLong = RawHttp(port_, Post(2UL << 20, "text/plain"));
    EXPECT_EQ(tooLong.status, 413) << tooLong.body;

    // One body that has come most of its way leaves too little for another.
    SlowClient held(port_, Post(900UL * 1024, "text/plain") + std::string(800UL * 1024, 'a'));
    const std::string form = "func=getOptions&args=" + std::string(600UL * 1024, 'b');
    EXPECT_TRUE(Eventually([&] {
        const Answer refused = RawHttp(port_, Post(form.size(), "application/x-www-form-urlencoded") + form);
        return refused.status == 503 && refused.body.find("Please try again later") != std::string::npos;
    }));
    // Once it is gone the other is read and answered.
    held.Close();
    EXPECT_TRUE(Eventually([&] {
        const int status =
            RawHttp(port_, Post(form.size(), "application/x-www-form-urlencoded") + form).status;
        return status != 503 && status != 0;
    }));
}

} // namespace
} // namespace E2e
