// The front-end/engine framing and exchanges over a connected socket pair.
#include "wire/WireProtocol.h"

#include "platform/UniqueFd.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

using namespace TealProxy;
using namespace TealProxy::Wire;

namespace {

// An integer as it goes on the wire, followed by bytes (a text's length and the text).
std::string Frame(std::int32_t length, std::string_view bytes = {})
{
    // Casting to unsigned first keeps the shifts well defined for negative lengths. The four bytes
    // go least significant first: 0x01020304 becomes 04 03 02 01, and -2 becomes fe ff ff ff.
    const auto raw = static_cast<std::uint32_t>(length);
    std::string frame{static_cast<char>(raw & 0xff), static_cast<char>((raw >> 8) & 0xff),
                      static_cast<char>((raw >> 16) & 0xff), static_cast<char>(raw >> 24)};
    return frame.append(bytes);
}

// Fixture that gives each test a fresh connected stream socket pair: frontEnd_ is the side that
// sends requests and reads answers, and engine_ is the side that serves them. Tests that loop over
// cases call SetUp again so each case starts on a new pair.
class WireTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int fds[2];
        // SOCK_CLOEXEC keeps the test sockets out of any process started by exec. A failure here
        // stops SetUp, and with it the test.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        frontEnd_.Reset(fds[0]);
        engine_.Reset(fds[1]);
    }

    // Writes bytes to the engine end one at a time, so the front end receives them in pieces.
    static void Trickle(int socket, const std::string& bytes)
    {
        // The yield between bytes gives the reading thread a chance to run, so its reads see
        // partial integers and texts and must join them. An ASSERT inside this void function only
        // leaves Trickle, at the first byte that fails to send.
        for (const char c : bytes) {
            ASSERT_TRUE(sendRaw(socket, std::string_view(&c, 1)));
            std::this_thread::yield();
        }
    }

    UniqueFd frontEnd_;
    UniqueFd engine_;
};

// The engine side of the exchange tests: serves operation codes until one outside 1..8 or a lost
// connection, then closes its end.
struct TestEngine
{
    // One entry per SendNotification, holding whether the front end accepted that notification. It
    // is read only after the engine thread has been joined.
    std::vector<bool> notificationResults;
    // Byte count of the last SetDocument body, so a 3 MiB upload can be checked without echoing it
    // back.
    std::size_t documentSize = 0;

    // The caller moves engine_ in. The loop ends when the operation code cannot be read (peer
    // gone), when the code is not an operation (the tests send 9), or when the request body cannot
    // be read.
    void Serve(UniqueFd socket)
    {
        const int fd = socket.Get();
        Receiver in(fd);
        std::int32_t code = 0;
        Request request;
        // IsOpCode is checked before OpCode(code) picks a request shape, so an unknown code ends
        // the loop instead of being read as a request.
        while (ReceiveOpCode(in, code) && IsOpCode(code) && ReceiveRequest(in, OpCode(code), request)) {
            switch (OpCode(code)) {
            case OpCode::Call:
                // "progress" sends three notifications before its final answer; the front end's
                // answer to each is recorded.
                if (request.first == "progress") {
                    for (int i = 0; i < 3; ++i) {
                        notificationResults.push_back(SendNotification(fd, "step" + std::to_string(i)));
                    }
                }
                if (request.first == "fail") {
                    SendFinalAnswer(fd, Status::kApplicationError, R"({"errorCode":50000})");
                } else if (request.first == "odd") {
                    sendInt(fd, 7);
                } else {
                    // Echoing "name:arguments" lets the front end check that each answer belongs
                    // to its own call. Example: "next" with empty arguments gives "next:".
                    SendFinalAnswer(fd, Status::kOk, request.first + ":" + request.second);
                }
                break;
            case OpCode::SetOption:
                // An empty text answer means success. "bad" gets a non-empty text, which SetOption
                // returns to its caller.
                SendTextAnswer(fd, request.first == "bad" ? "option failed" : "");
                break;
            case OpCode::ClearOption:
                SendTextAnswer(fd, "");
                break;
            case OpCode::SetDocument:
                documentSize = request.second.size();
                // The file name is echoed rather than the body, keeping the answer short while
                // documentSize checks the body.
                SendTextAnswer(fd, request.first);
                break;
            case OpCode::GetDocumentFormattedByFilename:
                SendDocumentAnswer(fd, "message.tlx", "document text");
                break;
            // Answered with a document failure carrying an error text instead of a name and
            // document.
            case OpCode::GetDocumentWithEncodedBinaryContent:
                SendDocumentFailure(fd, R"({"errorCode":50018})");
                break;
            case OpCode::SaveAutoRecoverFile:
                SendTextAnswer(fd, "/tmp/autorecover/1.tlx");
                break;
            case OpCode::DeleteAutoRecoverFile:
                SendTextAnswer(fd, "");
                break;
            }
        }
    }
};

} // namespace

TEST_F(WireTest, TextsOfEverySizeRoundTrip)
{
    // The sizes cover empty, one byte, both sides of 1024, and texts of megabytes that cannot sit
    // in a socket buffer at once.
    for (const std::size_t size : {0UL, 1UL, 1024UL, 1025UL, 1UL << 20, 5UL << 20}) {
        std::string sent(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            // 7 is odd, so i * 7 + 3 runs through all 256 byte values, zero included, in every 256
            // bytes; embedded NULs must survive.
            sent[i] = static_cast<char>(i * 7 + 3);
        }
        // The writer needs its own thread: a multi-megabyte send blocks until the reader drains
        // the socket.
        std::thread writer([&] { EXPECT_TRUE(sendText(engine_.Get(), sent)); });
        // Starting from "stale" shows that recvText replaces the earlier content instead of
        // appending to it.
        std::string received = "stale";
        EXPECT_TRUE(recvText(frontEnd_.Get(), received));
        writer.join();
        EXPECT_EQ(received.size(), size);
        // EXPECT_TRUE instead of EXPECT_EQ, so a mismatch does not print megabytes.
        EXPECT_TRUE(received == sent) << size;
    }
}

TEST_F(WireTest, IntegersAreLittleEndianAndPiecesAreJoined)
{
    std::thread writer([&] { Trickle(engine_.Get(), Frame(0x01020304) + Frame(-2) + Frame(5, "hello")); });
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::string text;
    EXPECT_TRUE(recvInt(frontEnd_.Get(), a));
    EXPECT_TRUE(recvInt(frontEnd_.Get(), b));
    EXPECT_TRUE(recvText(frontEnd_.Get(), text));
    writer.join();
    EXPECT_EQ(a, 0x01020304);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(text, "hello");

    ASSERT_TRUE(sendInt(engine_.Get(), 0x01020304));
    char raw[4];
    // MSG_WAITALL gathers all four bytes even if they arrive split.
    ASSERT_EQ(::recv(frontEnd_.Get(), raw, 4, MSG_WAITALL), 4);
    // sendInt must also put the least significant byte first.
    EXPECT_EQ(std::string(raw, 4), std::string("\x04\x03\x02\x01", 4));
}

TEST_F(WireTest, NonPositiveLengthGivesEmptyTextAndKeepsTheStreamInStep)
{
    // A length of -5 or 0 is followed by no text bytes. If recvText took anything after such a
    // length, the third frame would be misread; getting "ok" proves the stream stays in step.
    ASSERT_TRUE(sendRaw(engine_.Get(), Frame(-5) + Frame(0) + Frame(2, "ok")));
    std::string text = "stale";
    EXPECT_TRUE(recvText(frontEnd_.Get(), text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(recvText(frontEnd_.Get(), text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(recvText(frontEnd_.Get(), text));
    EXPECT_EQ(text, "ok");
}

TEST_F(WireTest, BrokenFramesFail)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool asText;
    };
    // The second case holds two bytes of a four-byte length. The last case sends a length just
    // over kMaxTextLength and no body, so it must be rejected from the length alone.
    const Case cases[] = {
        {"peer closes inside a text", Frame(10, "abc"), true},
        {"peer closes inside a length", std::string("\x05\x00", 2), true},
        {"peer closes inside an int", std::string("\x01", 1), false},
        {"length over the limit", Frame(kMaxTextLength + 1), true},
    };
    for (const auto& c : cases) {
        // Each case needs its own pair because the engine end is closed after writing.
        SetUp();
        ASSERT_TRUE(sendRaw(engine_.Get(), c.bytes));
        // Closing the writer makes the reader see end of stream instead of blocking for the
        // missing bytes.
        engine_.Reset();
        std::string text;
        std::int32_t value = 0;
        EXPECT_FALSE(c.asText ? recvText(frontEnd_.Get(), text) : recvInt(frontEnd_.Get(), value)) << c.name;
    }
}

TEST_F(WireTest, SendingToAClosedPeerFailsWithoutSignal)
{
    // By default, writing to a socket whose peer has closed raises SIGPIPE and ends the process.
    // This test passes only if both sends report failure and the process survives.
    engine_.Reset();
    EXPECT_FALSE(sendText(frontEnd_.Get(), std::string(1 << 20, 'x')));
    EXPECT_FALSE(sendInt(frontEnd_.Get(), 1));
}

TEST_F(WireTest, HandshakeRoundTrip)
{
    const Handshake sent{"17",
                         "/srv/gui/translate_server/de.xml",
                         1,
                         0,
                         0,
                         "/tmp/TealProxy/u/KEY",
                         "/tmp/TealProxy/u",
                         "0123456789abcdef",
                         "de-DE,de;q=0.9"};
    // The front end runs on its own thread: it sends the handshake and reads three answers while
    // the main thread plays the engine.
    std::thread frontEnd([&] {
        SendHandshake(frontEnd_.Get(), sent);
        Receiver answers(frontEnd_.Get());
        const Reply ok = ReceiveHandshakeAnswer(answers);
        EXPECT_EQ(ok.status, Status::kOk);
        EXPECT_EQ(ok.text, "");
        const Reply refused = ReceiveHandshakeAnswer(answers);
        EXPECT_EQ(refused.status, Status::kApplicationError);
        EXPECT_EQ(refused.text, R"({"errorCode":50008})");
        EXPECT_THROW(ReceiveHandshakeAnswer(answers), ConnectionLost); // answer code 3
    });
    Handshake received;
    std::vector<HandshakeField> failures;
    Receiver in(engine_.Get());
    // The callback is handed each field that could not be read; a complete handshake must leave it
    // uncalled.
    EXPECT_TRUE(ReceiveHandshake(in, received, [&](HandshakeField f) { failures.push_back(f); }));
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(received.sessionId, sent.sessionId);
    EXPECT_EQ(received.language, sent.language);
    EXPECT_EQ(received.isLocalhost, 1);
    EXPECT_EQ(received.limitedFileAccess, 0);
    EXPECT_EQ(received.helpProtected, 0);
    EXPECT_EQ(received.tempSessionDir, sent.tempSessionDir);
    EXPECT_EQ(received.tempDir, sent.tempDir);
    EXPECT_EQ(received.sessionMagic, sent.sessionMagic);
    EXPECT_EQ(received.helpLanguage, sent.helpLanguage);
    SendHandshakeAnswer(engine_.Get(), Status::kOk);
    SendHandshakeAnswer(engine_.Get(), Status::kApplicationError, R"({"errorCode":50008})");
    sendInt(engine_.Get(), 3);
    sendInt(engine_.Get(), 200);
    frontEnd.join();
}

TEST_F(WireTest, HandshakeCutAfterLimitedFileAccess)
{
    // Only the session id, an empty language, isLocalhost and limitedFileAccess are sent before
    // the sender closes.
    ASSERT_TRUE(sendRaw(frontEnd_.Get(), Frame(2, "17") + Frame(0) + Frame(1) + Frame(1)));
    frontEnd_.Reset();
    Handshake received;
    std::vector<HandshakeField> failures;
    Receiver in(engine_.Get());
    EXPECT_FALSE(ReceiveHandshake(in, received, [&](HandshakeField f) { failures.push_back(f); }));
    // The callback is expected to name exactly HelpProtected and then TempSessionDir, and none of
    // the later fields.
    const std::vector<HandshakeField> expected{HandshakeField::HelpProtected, HandshakeField::TempSessionDir};
    EXPECT_EQ(failures, expected);
}

TEST_F(WireTest, EveryOperationExchange)
{
    TestEngine engine;
    // The engine serves on its own thread. The front end uses one Receiver for every call below,
    // so an answer left partly read would break the next check.
    std::thread engineThread([&] { engine.Serve(std::move(engine_)); });
    const int fd = frontEnd_.Get();
    Receiver in(fd);

    Reply reply = Call(in, "getMessageTree", R"({"path":"x"})", nullptr);
    EXPECT_EQ(reply.status, Status::kOk);
    EXPECT_EQ(reply.text, R"(getMessageTree:{"path":"x"})");

    std::vector<std::string> notifications;
    // Refusing the second notification must not end the call: the engine records false for it,
    // goes on, and the final answer still arrives.
    reply = Call(in, "progress", "{}", [&](const std::string& text) {
        notifications.push_back(text);
        return notifications.size() != 2; // the second one is refused
    });
    EXPECT_EQ(reply.status, Status::kOk);
    EXPECT_EQ(reply.text, "progress:{}");
    EXPECT_EQ(notifications, (std::vector<std::string>{"step0", "step1", "step2"}));

    reply = Call(in, "fail", "", nullptr);
    EXPECT_EQ(reply.status, Status::kApplicationError);
    EXPECT_EQ(reply.text, R"({"errorCode":50000})");

    EXPECT_EQ(SetOption(in, "bad", "1"), "option failed");
    // The same Receiver still reads the right answer after an option failed.
    EXPECT_EQ(Call(in, "after", "", nullptr).text, "after:"); // still in step after the failure
    EXPECT_EQ(SetOption(in, "fieldmode", "1"), "");
    EXPECT_EQ(ClearOption(in, "theme"), "");
    // The 3 MiB body is more than a socket buffer holds, so sending it relies on the engine
    // reading at the same time.
    EXPECT_EQ(SetDocument(in, "upload.ad3", std::string(3 << 20, 'm')), "upload.ad3");

    DocumentReply doc = GetDocument(in, OpCode::GetDocumentFormattedByFilename);
    EXPECT_EQ(doc.status, Status::kOk);
    EXPECT_EQ(doc.fileName, "message.tlx");
    EXPECT_EQ(doc.document, "document text");
    doc = GetDocument(in, OpCode::GetDocumentWithEncodedBinaryContent);
    EXPECT_EQ(doc.status, Status::kFailure);
    EXPECT_EQ(doc.error, R"({"errorCode":50018})");

    EXPECT_EQ(SaveAutoRecoverFile(in), "/tmp/autorecover/1.tlx");
    EXPECT_EQ(DeleteAutoRecoverFile(in), "");

    try {
        Call(in, "odd", "", nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const UnexpectedAnswerCode& e) {
        EXPECT_EQ(e.Code(), 7);
    }
    // 9 is outside 1..8, so the engine's loop ends and it closes its end. The next exchange must
    // then throw ConnectionLost.
    ASSERT_TRUE(sendInt(fd, 9)); // ends the engine's loop
    engineThread.join();
    EXPECT_THROW(SetOption(in, "a", "b"), ConnectionLost);

    // Reading what the engine thread wrote is ordered by the join above.
    EXPECT_EQ(engine.notificationResults, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(engine.documentSize, 3U << 20);
}

// An answer the front end has no room for is asked by its length before any memory is taken for
// it, then read and dropped: the calls after it read their own answers, short or long.
TEST_F(WireTest, AnAnswerRefusedRoomIsDroppedAndTheExchangeStaysInStep)
{
    TestEngine engine;
    std::thread engineThread([&] { engine.Serve(std::move(engine_)); });
    Receiver in(frontEnd_.Get());
    // The sizes are below the Receiver's capacity, just above it, and several megabytes.
    for (const std::size_t size : {10UL, Receiver::kCapacity + 10, 3UL << 20}) {
        const std::string arguments(size, 'a');
        std::vector<std::size_t> asked;
        // The last argument is asked how long the answer text is and may refuse room for it.
        const Reply refused = Call(in, "big", arguments, nullptr, [&](std::size_t length) {
            asked.push_back(length);
            return false;
        });
        EXPECT_TRUE(refused.refused) << size;
        EXPECT_EQ(refused.status, Status::kOk);
        EXPECT_TRUE(refused.text.empty());
        // The answer is the echo "big:" plus the arguments, so the length asked is size + 4.
        // Example: size 10 is asked as 14.
        EXPECT_EQ(asked, std::vector<std::size_t>{size + 4}) << size;
        // Accepting room here and getting "next:" shows that the refused bytes were all read off
        // the socket.
        const Reply taken = Call(in, "next", "", nullptr, [](std::size_t) { return true; });
        EXPECT_FALSE(taken.refused);
        EXPECT_EQ(taken.text, "next:") << size;
    }
    ASSERT_TRUE(sendInt(frontEnd_.Get(), 9));
    engineThread.join();
}

// A final text passes through as its bytes arrive, in blocks no longer than the passage's, never
// received whole: its status and length come first; once the passage takes no more, the rest is
// read and dropped, and the exchanges after it read their own answers. An error text of another
// status, and a document's name, are received whole.
TEST_F(WireTest, AFinalTextPassesInBlocksAndWhatIsNotTakenIsDropped)
{
    TestEngine engine;
    std::thread engineThread([&] { engine.Serve(std::move(engine_)); });
    Receiver in(frontEnd_.Get());
    for (const std::size_t size : {10UL, Receiver::kCapacity + 10, 3UL << 20}) {
        for (const bool stopEarly : {false, true}) {
            const std::string arguments(size, 'a');
            std::int32_t status = 0;
            std::size_t announced = 0;
            std::string passed;
            std::size_t largestBlock = 0;
            // The first part chooses from the status whether to pass the text through. The second
            // is told the status and length before any bytes. The third takes each block and
            // returns whether it wants more.
            const TextPassage passage{[](std::int32_t) { return true; },
                                      [&](std::int32_t s, std::size_t length) {
                                          status = s;
                                          announced = length;
                                      },
                                      [&](std::string_view bytes) {
                                          passed.append(bytes);
                                          largestBlock = std::max(largestBlock, bytes.size());
                                          return !stopEarly;
                                      }};
            const Reply reply = CallThrough(in, "big", arguments, nullptr, passage);
            EXPECT_TRUE(reply.passed);
            EXPECT_TRUE(reply.text.empty());
            EXPECT_EQ(status, Status::kOk);
            EXPECT_EQ(announced, size + 4) << size;
            EXPECT_LE(largestBlock, kPassBlock);
            // Stopping after the first block of a text at least kCapacity long passes fewer bytes
            // than announced. A 10-byte text may fit in one block, so it gets no such check.
            if (stopEarly && size >= Receiver::kCapacity) {
                EXPECT_LT(passed.size(), announced) << size;
            } else if (!stopEarly) {
                EXPECT_EQ(passed, "big:" + arguments);
            }
            EXPECT_EQ(Call(in, "next", "", nullptr).text, "next:") << size; // in step
        }
    }
    // This filter refuses every status, so the error text is received whole into failed.text and
    // passed stays false.
    const TextPassage none{[](std::int32_t) { return false; }, {}, {}};
    const Reply failed = CallThrough(in, "fail", "", nullptr, none);
    EXPECT_FALSE(failed.passed);
    EXPECT_EQ(failed.status, Status::kApplicationError);
    EXPECT_EQ(failed.text, R"({"errorCode":50000})");

    std::string name;
    std::string document;
    // Passes only an OK document. The file name is received whole into name, while the body goes
    // through the block consumer.
    const TextPassage collect{[](std::int32_t s) { return s == Status::kOk; },
                              {},
                              [&](std::string_view bytes) {
                                  document.append(bytes);
                                  return true;
                              }};
    const DocumentReply doc = GetDocumentThrough(in, OpCode::GetDocumentFormattedByFilename, collect, name);
    EXPECT_TRUE(doc.passed);
    EXPECT_EQ(name, "message.tlx");
    EXPECT_EQ(document, "document text");
    const DocumentReply refused =
        GetDocumentThrough(in, OpCode::GetDocumentWithEncodedBinaryContent, collect, name);
    EXPECT_FALSE(refused.passed);
    EXPECT_EQ(refused.error, R"({"errorCode":50018})");
    ASSERT_TRUE(sendInt(frontEnd_.Get(), 9));
    engineThread.join();
}

// On a socket that keeps every write apart (a record per write), each message of either side
// arrives as one record: the peer is woken once per message, not once per integer or text.
TEST(WireMessages, EveryMessageGoesOutInOneWrite)
{
    // A 40000-byte text checks that even bulk messages leave as a single write.
    const std::string big(40000, 'd');
    const Handshake handshake{"17", "", 1, 0, 0, "/tmp/T/u/K", "/tmp/T/u", "0123456789abcdef", "de"};
    struct Case
    {
        const char* name;
        std::function<void(int)> send;
        std::string expected;
        // Answers queued ahead, so senders that wait for an answer return instead of blocking.
        // Example: the call is handed Frame(1) + Frame(200) + Frame(0), a final answer with status
        // 200 and empty text.
        std::vector<std::string> replies; // what the peer has answered already
    };
    const Case cases[] = {
        {"call",
         [](int fd) {
             Receiver in(fd);
             Call(in, "getMessageTree", "{}", nullptr);
         },
         Frame(1) + Frame(14, "getMessageTree") + Frame(2, "{}"),
         {Frame(1), Frame(200), Frame(0)}},
        {"setOption",
         [](int fd) {
             Receiver in(fd);
             SetOption(in, "n", "v");
         },
         Frame(2) + Frame(1, "n") + Frame(1, "v"),
         {Frame(0)}},
        {"setDocument",
         [&](int fd) {
             Receiver in(fd);
             SetDocument(in, "a.txt", big);
         },
         Frame(4) + Frame(5, "a.txt") + Frame(40000, big),
         {Frame(0)}},
        {"handshake",
         [&](int fd) { SendHandshake(fd, handshake); },
         Frame(2, "17") + Frame(0) + Frame(1) + Frame(0) + Frame(0) + Frame(10, "/tmp/T/u/K") +
             Frame(8, "/tmp/T/u") + Frame(16, "0123456789abcdef") + Frame(2, "de"),
         {}},
        {"final answer",
         [&](int fd) { SendFinalAnswer(fd, 200, big); },
         Frame(1) + Frame(200) + Frame(40000, big),
         {}},
        {"notification", [](int fd) { SendNotification(fd, "n"); }, Frame(2) + Frame(1, "n"), {Frame(1)}},
        {"handshake refused",
         [](int fd) { SendHandshakeAnswer(fd, 472, "e"); },
         Frame(4) + Frame(472) + Frame(1, "e"),
         {}},
        {"document",
         [](int fd) { SendDocumentAnswer(fd, "f", "doc"); },
         Frame(200) + Frame(1, "f") + Frame(3, "doc"),
         {}},
        {"document failure", [](int fd) { SendDocumentFailure(fd, "e"); }, Frame(500) + Frame(1, "e"), {}},
    };
    for (const auto& c : cases) {
        int fds[2];
        // SOCK_SEQPACKET keeps record boundaries, so the first recv returns exactly what the first
        // write sent.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
        const UniqueFd sender(fds[0]);
        const UniqueFd peer(fds[1]);
        for (const std::string& reply : c.replies) {
            ASSERT_TRUE(sendRaw(peer.Get(), reply));
        }
        c.send(sender.Get());
        // 128 KiB is more than any expected message, so the record is not cut short.
        std::string record(1 << 17, '\0');
        const ssize_t got = ::recv(peer.Get(), record.data(), record.size(), MSG_DONTWAIT);
        ASSERT_GT(got, 0) << c.name;
        record.resize(static_cast<std::size_t>(got));
        EXPECT_TRUE(record == c.expected) << c.name << ": first write has " << got << " bytes";
        // A second non-blocking recv must find nothing, proving the message took no second write.
        EXPECT_LT(::recv(peer.Get(), record.data(), record.size(), MSG_DONTWAIT), 0) << c.name;
    }
}

// Two requests as the engine takes them in, however their bytes are cut into writes.
TEST_F(WireTest, RequestsAreReadInStepHoweverTheirBytesArrive)
{
    // 3 * kCapacity + 5 bytes force several buffer refills and leave an uneven tail.
    std::string large(3 * Receiver::kCapacity + 5, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>(i * 11 + 1);
    }
    struct Case
    {
        const char* name;
        std::string arguments;
        bool trickle;
    };
    const Case cases[] = {
        {"all in one write", R"({"path":"x"})", false},
        {"one byte per write", R"({"path":"x"})", true},
        {"a text larger than the buffer", large, false},
    };
    for (const Case& c : cases) {
        SetUp();
        // Operation 1 (Call) with a name and arguments, then operation 3 with one text. The two
        // requests share the stream, so the second must start exactly where the first ends.
        const std::string bytes = Frame(1) + Frame(4, "name") +
                                  Frame(static_cast<std::int32_t>(c.arguments.size()), c.arguments) +
                                  Frame(3) + Frame(5, "theme");
        std::thread writer([&] {
            if (c.trickle) {
                Trickle(frontEnd_.Get(), bytes);
            } else {
                EXPECT_TRUE(sendRaw(frontEnd_.Get(), bytes));
            }
        });
        Receiver in(engine_.Get());
        std::int32_t code = 0;
        Request request;
        EXPECT_TRUE(ReceiveOpCode(in, code) && ReceiveRequest(in, OpCode(code), request)) << c.name;
        EXPECT_EQ(code, 1) << c.name;
        EXPECT_EQ(request.first, "name") << c.name;
        EXPECT_TRUE(request.second == c.arguments) << c.name;
        EXPECT_TRUE(ReceiveOpCode(in, code) && ReceiveRequest(in, OpCode(code), request)) << c.name;
        EXPECT_EQ(code, 3) << c.name;
        EXPECT_EQ(request.first, "theme") << c.name;
        // Nothing may stay buffered beyond the second request.
        EXPECT_EQ(in.Buffered(), 0U) << c.name;
        writer.join();
    }
}

// The engine waits a while for the next request before it tidies its memory: a request already
// read ahead into the buffer must end that wait at once, though the socket itself is empty.
TEST_F(WireTest, ARequestReadAheadEndsTheWaitForInput)
{
    // Both integers go in one write, so the first Int reads the second into the buffer as well.
    ASSERT_TRUE(sendRaw(frontEnd_.Get(), Frame(5) + Frame(8)));
    Receiver in(engine_.Get());
    std::int32_t code = 0;
    EXPECT_TRUE(in.Int(code));
    EXPECT_EQ(code, 5);
    // With 5 consumed, 8 still sits in the buffer though the socket is empty. If buffered data did
    // not count, this would wait a minute and fail.
    EXPECT_TRUE(in.WaitForInput(std::chrono::minutes(1)));
    EXPECT_TRUE(in.Int(code));
    EXPECT_EQ(code, 8);
    // Buffer and socket are now both empty, so a short wait times out and returns false.
    EXPECT_FALSE(in.WaitForInput(std::chrono::milliseconds(20)));
    frontEnd_.Reset();
    EXPECT_TRUE(in.WaitForInput(std::chrono::minutes(1))); // the peer's close ends it too
    // With the peer gone and nothing buffered, Int fails.
    EXPECT_FALSE(in.Int(code));
}

// On a socket that keeps writes apart and drops the part of a record a read does not take, a
// message sent in one write arrives intact only when it is taken in with one read.
TEST(WireMessages, AMessageThatArrivedWholeIsTakenInWithOneRead)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> records; // what the peer sent, one write each
        std::function<std::string(int)> receive;
        std::string expected;
    };
    const Case cases[] = {
        {"request",
         {Frame(1) + Frame(14, "getMessageTree") + Frame(2, "{}")},
         [](int fd) {
             Receiver in(fd);
             std::int32_t code = 0;
             Request request;
             const bool ok = ReceiveOpCode(in, code) && ReceiveRequest(in, OpCode(code), request);
             return std::to_string(ok) + std::to_string(code) + request.first + request.second;
         },
         "11getMessageTree{}"},
        {"handshake",
         {Frame(2, "17") + Frame(0) + Frame(1) + Frame(0) + Frame(1) + Frame(1, "t") + Frame(1, "u") +
          Frame(3, "key") + Frame(2, "de")},
         [](int fd) {
             Receiver in(fd);
             Handshake h;
             const bool ok = ReceiveHandshake(in, h, {});
             return std::to_string(ok) + h.sessionId + std::to_string(h.isLocalhost) +
                    std::to_string(h.helpProtected) + h.tempSessionDir + h.tempDir + h.sessionMagic +
                    h.helpLanguage;
         },
         "11711tukeyde"},
        {"call answer after a notification",
         {Frame(2) + Frame(4, "step"), Frame(1) + Frame(200) + Frame(5, "hello")},
         [](int fd) {
             std::string seen;
             Receiver in(fd);
             const Reply reply = Call(in, "n", "{}", [&](const std::string& text) {
                 seen = text;
                 return true;
             });
             return seen + std::to_string(reply.status) + reply.text;
         },
         "step200hello"},
        {"handshake answer",
         {Frame(4) + Frame(472) + Frame(1, "e")},
         [](int fd) {
             Receiver in(fd);
             const Reply reply = ReceiveHandshakeAnswer(in);
             return std::to_string(reply.status) + reply.text;
         },
         "472e"},
        {"document",
         {Frame(200) + Frame(1, "f") + Frame(3, "doc")},
         [](int fd) {
             Receiver in(fd);
             const DocumentReply reply = GetDocument(in, OpCode::GetDocumentFormattedByFilename);
             return std::to_string(reply.status) + reply.fileName + reply.document;
         },
         "200fdoc"},
        {"two answers in one write",
         {Frame(3, "bad") + Frame(0)},
         [](int fd) {
             Receiver in(fd);
             const std::string first = SetOption(in, "n", "v");
             return first + "," + ClearOption(in, "n");
         },
         "bad,"},
    };
    for (const Case& c : cases) {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
        const UniqueFd receiver(fds[0]);
        const UniqueFd peer(fds[1]);
        const timeval limit{5, 0}; // a read that lost part of a record would wait for more for ever
        // SO_RCVTIMEO makes a blocked recv fail after five seconds, so a lost record fails the
        // case instead of hanging.
        ASSERT_EQ(::setsockopt(receiver.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit), 0);
        for (const std::string& record : c.records) {
            ASSERT_TRUE(sendRaw(peer.Get(), record));
        }
        EXPECT_EQ(c.receive(receiver.Get()), c.expected) << c.name;
    }
}

TEST(WireOpCodes, OnlyOneToEightAreOperations)
{
    // 0 and 9 are just outside the range, -1 is negative, and the last code has a lowest byte of 4
    // but is not 4: the whole value must be checked, not its low bits.
    for (const std::int32_t code : {0, 9, -1, 4 + (1 << 16)}) {
        EXPECT_FALSE(IsOpCode(code)) << code;
    }
    for (std::int32_t code = 1; code <= 8; ++code) {
        EXPECT_TRUE(IsOpCode(code));
    }
}
