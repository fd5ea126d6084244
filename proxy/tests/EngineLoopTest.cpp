// The engine's command loop on a socket pair, driven by the front end's side of the protocol:
// handshake, calls with progress frames ahead of the answer, error answers per operation code,
// log lines per debug level, and the ways the loop ends.
#include "proxy/json/ProxyError.h"
#include "wire/WireProtocol.h"
#include <new>
#include "platform/UniqueFd.h"
#include "proxy/DispatchApi.h"
#include "proxy/ProgressSpinner.h"
#include "proxy/tests/ProxyTestSupport.h"

#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace TealProxy;
using namespace TealProxy::ProxyFunctions;
using Dispatcher::DispatchApi;

namespace {

// An API object whose document output fails: with an application error for the download, with a
// standard exception for the e-mail export.
class TestApi : public DispatchApi
{
public:
    using DispatchApi::DispatchApi;
    // A failing formatted download throws an application error, which the loop answers 472 with
    // the error's JSON. The failing e-mail export throws a standard exception, which the loop
    // answers 500.
    void getDocumentFormattedByFilename(std::string&, std::string&) override
    {
        ThrowProxyError(ErrorCode::kDocumentNotFormattable, "");
    }
    void getDocumentWithEncodedBinaryContent(std::string&, std::string&) override
    {
        throw std::runtime_error("no document");
    }
};

// An API object whose option, document and auto-recover operations all fail.
class FailingTextApi : public DispatchApi
{
public:
    using DispatchApi::DispatchApi;
    // Each failure kind gets its own text frame: a standard exception gives its what() text, the
    // thrown int gives "Unknown exception.", and the application error from setDocument gives its
    // JSON with error 50008.
    void setOption(const std::string&, const std::string&) override { throw std::runtime_error("no option"); }
    void clearOption(const std::string&) override { throw 42; }
    void setDocument(const std::string&, const std::string&) override
    {
        ThrowProxyError(ErrorCode::kReadFile, "a.tlx");
    }
    AutoRecoverResult saveAutoRecoverFile(const std::string&) override
    {
        throw std::runtime_error("disk full");
    }
    AutoRecoverResult deleteAutoRecoverFile() override { throw std::runtime_error("gone"); }
};

// This is the default factory. It builds a TestApi on the engine's socket, then replaces handlers
// in that API's own operation table so each failure kind of the loop can be reached by name. The
// bad_alloc handler produces the "Out of memory: " reply.
std::shared_ptr<DispatchApi> MakeTestApi(const ContextSettings& settings, int socket)
{
    auto api = std::make_shared<TestApi>(settings, socket);
    OperationTable& table = api->Context().Operations();
    // Reports two progress steps, then answers whether the front end took each.
    table.Set("identify", [](ProxyContext& context, const std::string&) {
        // Progress reports whether the front end accepted the note. Step 3 arrives as type
        // "Unpacking" and step 4 as "Analysing", each with the file name as comm. The test's
        // callback accepts only the first note, so the answer is "10".
        ProxyProgressSpinner spinner(context);
        const bool first = spinner.Progress(3, "a.cpk");
        const bool second = spinner.Progress(4, "b.cpk");
        return std::string(first ? "1" : "0") + (second ? "1" : "0");
    });
    table.Set("listFiles", [](ProxyContext&, const std::string&) -> std::string {
        ThrowProxyError(ErrorCode::kFileOperation, "x");
    });
    table.Set("lookupFolder",
              [](ProxyContext&, const std::string&) -> std::string { throw std::runtime_error("broken"); });
    table.Set("expandPath", [](ProxyContext&, const std::string&) -> std::string { throw 42; });
    // A request beyond the engine's memory limit.
    table.Set("listFolders",
              [](ProxyContext&, const std::string&) -> std::string { throw std::bad_alloc(); });
    return api;
}

class EngineLoopTest : public ::testing::Test
{
protected:
    // fds[0] is the front end's end and fds[1] the engine's. The log file is shared by all tests,
    // so its current size is recorded and LogLines later reads only what this test wrote.
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        frontEnd_.Reset(fds[0]);
        engine_.Reset(fds[1]);
        answers_.emplace(fds[0]);
        ProgramLog::SetDebugLevel(0);
        logStart_ = ProxyTest::FileText(ProxyTest::Environment::LogPath()).size();
    }
    // Closing the front end's socket is what ends the loop, so join cannot wait forever. joinable
    // is checked because some tests join the thread themselves.
    void TearDown() override
    {
        frontEnd_.Reset();
        if (loop_.joinable()) {
            loop_.join();
        }
        ProgramLog::SetDebugLevel(0);
    }

    void Start(const Dispatcher::ApiFactory& factory = MakeTestApi)
    {
        // factory is copied into the lambda because the parameter may refer to a temporary, while
        // the thread keeps running after Start returns.
        loop_ = std::thread([this, factory] { Dispatcher::ServeEngineConnection(engine_.Get(), factory); });
    }
    // Session id "7" shows up in every later log prefix. The handshake must be answered 200 before
    // any call is sent.
    void StartSession()
    {
        Start();
        Wire::Handshake handshake;
        handshake.sessionId = "7";
        handshake.tempSessionDir = (home_.Path() / "session").string();
        handshake.tempDir = home_.Path().string();
        handshake.sessionMagic = "ABCDEFGHIJKLMNOP";
        Wire::SendHandshake(frontEnd_.Get(), handshake);
        const Wire::Reply reply = Wire::ReceiveHandshakeAnswer(*answers_);
        ASSERT_EQ(reply.status, 200);
    }
    // Ends the session and waits for the loop.
    void End()
    {
        frontEnd_.Reset();
        loop_.join();
    }
    // The log lines written since the test began, without their prefixes' time stamps.
    std::vector<std::string> LogLines() const
    {
        // This relies on the log file only growing during a test, so cutting at logStart_ leaves
        // exactly this test's lines.
        const std::string text = ProxyTest::FileText(ProxyTest::Environment::LogPath()).substr(logStart_);
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    static bool EndsWith(const std::string& line, const std::string& tail)
    {
        // Lines are matched on their ending because each one starts with a time stamp.
        return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    }
    // "(<pid>-7): " is the prefix only once the session is established; before that the session id
    // is missing, as the cut-handshake test shows.
    std::string SessionPrefixEnd() const { return "(" + std::to_string(::getpid()) + "-7): "; }

    ProxyTest::ScratchFolder home_;
    UniqueFd frontEnd_;
    UniqueFd engine_;
    // Held in an optional because it can only be built in SetUp, once the socket pair exists.
    std::optional<Wire::Receiver> answers_; // the front end's reading of frontEnd_
    std::thread loop_;
    std::size_t logStart_ = 0;
};

// Progress notes reach the callback in order and before the reply frame.
TEST_F(EngineLoopTest, ACallDeliversItsProgressAheadOfTheAnswer)
{
    StartSession();
    std::vector<std::string> notes;
    const Wire::Reply reply = Wire::Call(*answers_, "identify", "{}", [&](const std::string& text) {
        notes.push_back(text);
        return notes.size() == 1; // takes the first, refuses the second
    });
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.text, "10");
    EXPECT_EQ(notes, (std::vector<std::string>{R"({"type":"Unpacking","comm":"a.cpk"})",
                                               R"({"type":"Analysing","comm":"b.cpk"})"}));
    End();
    EXPECT_TRUE(LogLines().empty()); // debug level 0: a served call logs nothing
}

// Level 2 traces the calls by name; only level 3 adds their arguments and answers.
TEST_F(EngineLoopTest, DebugLevelsTraceCallsWithTheSessionInThePrefix)
{
    // The debug level is read for each call, so raising it in the middle of the session affects
    // the next call without a restart.
    ProgramLog::SetDebugLevel(2);
    StartSession();
    EXPECT_EQ(Wire::Call(*answers_, "resetUndoStack", R"({"x":1})", nullptr).status, 200);
    ProgramLog::SetDebugLevel(3);
    EXPECT_EQ(Wire::Call(*answers_, "resetUndoStack", R"({"x":2})", nullptr).status, 200);
    End();
    const std::vector<std::string> lines = LogLines();
    const std::string prefix = SessionPrefixEnd();
    const std::vector<std::string> expected = {
        prefix + "session engine started",
        prefix + "call: resetUndoStack",
        prefix + "processed: resetUndoStack",
        prefix + "call: resetUndoStack",
        prefix + R"(args: {"x":2})",
        prefix + "processed: resetUndoStack",
        prefix + R"(answer: {"do":{"seq":0,"undo":false,"redo":false}})",
    };
    // The sizes are asserted first so the loop below never indexes past either vector.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(EndsWith(lines[i], expected[i])) << lines[i];
    }
}

// Every failure gets an answer and the session keeps serving, as the final undo shows. lines[1],
// between the listFiles and lookupFolder entries, is not checked. The option, document and
// auto-recover calls use the base API here and write no log line, which makes seven lines in all.
TEST_F(EngineLoopTest, FailedOperationsAreAnsweredAndTheSessionGoesOn)
{
    StartSession();
    Wire::Receiver& in = *answers_;
    const Wire::Reply application = Wire::Call(in, "listFiles", "{}", nullptr);
    EXPECT_EQ(application.status, 472);
    EXPECT_NE(application.text.find(R"("errorCode":50014,)"), std::string::npos);
    const Wire::Reply unknownName = Wire::Call(in, "noSuchOperation", "{}", nullptr);
    EXPECT_EQ(unknownName.status, 472);
    EXPECT_NE(unknownName.text.find(R"("errorCode":50000,)"), std::string::npos);
    EXPECT_EQ(Wire::Call(in, "lookupFolder", "{}", nullptr).text, "broken");
    const Wire::Reply unknown = Wire::Call(in, "expandPath", "{}", nullptr);
    EXPECT_EQ(unknown.status, 500);
    EXPECT_EQ(unknown.text, "Unknown exception.");
    const Wire::Reply outOfMemory = Wire::Call(in, "listFolders", "{}", nullptr);
    EXPECT_EQ(outOfMemory.status, 500);
    // rfind with a start position of 0 checks only that the text begins with the given prefix.
    EXPECT_EQ(outOfMemory.text.rfind("Out of memory: ", 0), 0u) << outOfMemory.text;

    // A download's application error answers 472 with its JSON, as the same error of an operation.
    const Wire::DocumentReply document = Wire::GetDocument(in, Wire::OpCode::GetDocumentFormattedByFilename);
    EXPECT_EQ(document.status, 472);
    EXPECT_NE(document.error.find(R"("errorCode":50018,)"), std::string::npos);
    const Wire::DocumentReply email =
        Wire::GetDocument(in, Wire::OpCode::GetDocumentWithEncodedBinaryContent);
    EXPECT_EQ(email.status, 500);

    // On success the base API's text operations each answer an empty text frame.
    EXPECT_EQ(Wire::SetOption(in, "user", "me"), "");
    EXPECT_EQ(Wire::ClearOption(in, "user"), "");
    EXPECT_EQ(Wire::SetDocument(in, "a.tlx", "MSGID//"), "");
    EXPECT_EQ(Wire::SaveAutoRecoverFile(in), "");
    EXPECT_EQ(Wire::DeleteAutoRecoverFile(in), "");
    EXPECT_EQ(Wire::Call(in, "undo", "{}", nullptr).status, 200);
    End();

    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 7u);
    // The operation and the reason, without the arguments (debug level 0).
    EXPECT_NE(lines[0].find(SessionPrefixEnd() + "An exception occurred while executing 'listFiles': {"),
              std::string::npos);
    EXPECT_TRUE(EndsWith(lines[2], "An exception occurred while executing 'lookupFolder': broken"));
    EXPECT_TRUE(EndsWith(lines[3], "An unknown exception occurred while executing 'expandPath'"));
    EXPECT_NE(lines[4].find("An exception occurred while executing 'listFolders': Out of memory: "),
              std::string::npos);
    EXPECT_NE(lines[5].find("An exception occurred while getting document: {"), std::string::npos);
    EXPECT_TRUE(EndsWith(lines[6], "An exception occurred while getting document: no document"));
}

// Operations 2, 3, 4, 7 and 8 answer the failure's text in their one text frame, and the session
// goes on.
TEST_F(EngineLoopTest, FailedTextOperationsAnswerTheirFailureAndTheSessionGoesOn)
{
    // This handshake carries no session magic and is still answered 200.
    Start([](const ContextSettings& settings, int socket) -> std::shared_ptr<DispatchApi> {
        return std::make_shared<FailingTextApi>(settings, socket);
    });
    Wire::Handshake handshake;
    handshake.sessionId = "7";
    handshake.tempSessionDir = (home_.Path() / "session").string();
    handshake.tempDir = home_.Path().string();
    Wire::SendHandshake(frontEnd_.Get(), handshake);
    ASSERT_EQ(Wire::ReceiveHandshakeAnswer(*answers_).status, 200);
    Wire::Receiver& in = *answers_;
    EXPECT_EQ(Wire::SetOption(in, "user", "me"), "no option");
    // A thrown int gives the same "Unknown exception." text as it does for a named operation.
    EXPECT_EQ(Wire::ClearOption(in, "user"), "Unknown exception.");
    EXPECT_NE(Wire::SetDocument(in, "a.tlx", "MSGID//").find(R"("errorCode":50008,)"), std::string::npos);
    EXPECT_EQ(Wire::SaveAutoRecoverFile(in), "disk full");
    EXPECT_EQ(Wire::DeleteAutoRecoverFile(in), "gone");
    EXPECT_EQ(Wire::Call(in, "undo", "{}", nullptr).status, 200);
    End();

    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(EndsWith(lines[0], SessionPrefixEnd() +
                                       "An exception occurred while setting option 'user': no option"));
    EXPECT_TRUE(EndsWith(lines[1], "An unknown exception occurred while clearing option 'user'"));
    EXPECT_NE(lines[2].find("An exception occurred while setting document 'a.tlx': {"), std::string::npos);
    EXPECT_TRUE(EndsWith(lines[3], "An exception occurred while saving auto recover file: disk full"));
    EXPECT_TRUE(EndsWith(lines[4], "An exception occurred while deleting auto recover file: gone"));
}

// Operation code 0 ends the loop without the front end closing. Because the thread is joined here,
// TearDown finds it no longer joinable.
TEST_F(EngineLoopTest, AnUnknownOperationCodeEndsTheLoop)
{
    StartSession();
    ASSERT_TRUE(Wire::sendInt(frontEnd_.Get(), 0));
    loop_.join(); // ends without the front end closing
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(EndsWith(lines[0], SessionPrefixEnd() + "unexpected operation code: 0"));
}

// The front end closes after two ints. Because the handshake never completes, both log lines carry
// the "(<pid>): " prefix with no session id.
TEST_F(EngineLoopTest, AHandshakeCutAfterTheAccessFlagLogsTwoLines)
{
    Start();
    const int fd = frontEnd_.Get();
    ASSERT_TRUE(Wire::sendText(fd, "7") && Wire::sendText(fd, "") && Wire::sendInt(fd, 1) &&
                Wire::sendInt(fd, 1));
    End();
    const std::vector<std::string> lines = LogLines();
    const std::string prefixEnd = "(" + std::to_string(::getpid()) + "): ";
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(EndsWith(lines[0], prefixEnd + "unable to retrieve if help is protected from modification"));
    EXPECT_TRUE(
        EndsWith(lines[1], prefixEnd + "unable to retrieve temp session directory name from server process"));
}

// If the factory throws, the handshake answer carries the error: 472 with code 50008. The loop
// then ends on its own, and no front-end close is needed before the join.
TEST_F(EngineLoopTest, AnApiObjectThatCannotBeMadeFailsTheHandshake)
{
    Start([](const ContextSettings&, int) -> std::shared_ptr<DispatchApi> {
        ThrowProxyError(ErrorCode::kReadFile, "errors.xml");
    });
    Wire::Handshake handshake;
    handshake.sessionId = "7";
    handshake.language = "/usr/share/teal/errors.xml";
    handshake.isLocalhost = 1;
    Wire::SendHandshake(frontEnd_.Get(), handshake);
    const Wire::Reply reply = Wire::ReceiveHandshakeAnswer(*answers_);
    EXPECT_EQ(reply.status, 472);
    EXPECT_NE(reply.text.find(R"("errorCode":50008,)"), std::string::npos);
    loop_.join();
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Failed creating dispatcher. Home dir: '"), std::string::npos);
    // The language arrives as a full path but is logged by its file name alone, "errors.xml". The
    // flags are logged as the numbers they were sent as.
    EXPECT_NE(lines[0].find("', Language: 'errors.xml', Is localhost: '1', Limited file access: '0': {"),
              std::string::npos);
}

} // namespace
