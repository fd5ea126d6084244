// The engine proxy: handshake, calls with notifications, the engine's statuses, broken connections,
// first against a scripted engine on a socket pair, then against the stand-in engine process.
#include "WebServer/EngineLink/ProxyApi.h"

#include "WebServer/Common/HttpException.h"
#include "base/config/FolderSettings.h"
#include "base/log/ProgramLog.h"
#include "proxy/json/ProxyException.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>

namespace TealProxy::Dispatcher {
namespace {

using HttpServer::HttpExceptImpl;

// Session settings shared by the tests. sessionKey comes back as the handshake's sessionMagic, and
// sessionFolder and processTemporaryFolder come back as tempSessionDir and tempDir.
EngineSessionSettings Settings()
{
    EngineSessionSettings settings;
    settings.sessionId = "1";
    settings.sessionKey = "AbCdEfGh12345678";
    // "de" arrives as helpLanguage. The handshake's language stays empty while no error-text file
    // for it exists under the document root.
    settings.languageList = "de";
    settings.isLocalhost = true;
    settings.limitedFileAccess = false;
    settings.sessionFolder = "/tmp/TealProxy/x/AbCdEfGh12345678";
    settings.processTemporaryFolder = "/tmp/TealProxy/x";
    return settings;
}

// An engine played by a script on the other end of a socket pair.
class ScriptedEngine
{
public:
    // The socket pair gives the proxy fds[0] through Connection, while fds[1] is owned by
    // engineEnd_ and handed to the script running on its own thread.
    explicit ScriptedEngine(std::function<void(int socket)> script)
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        proxyEnd_ = fds[0];
        engineEnd_ = UniqueFd(fds[1]);
        thread_ = std::thread([this, script = std::move(script)] {
            script(engineEnd_.Get());
            // Closing after the script returns is how the proxy sees an engine that has ended,
            // which the "closed" and "has ended" cases rely on.
            engineEnd_.Reset(); // the script's end closes the connection
        });
    }
    // Joining waits for the script, so a script that blocks until the proxy drops the connection
    // needs the proxy to have closed its end first.
    ~ScriptedEngine() { thread_.join(); }
    // The process id is -1, which is why the log lines checked below read "engine process -1".
    EngineProcess Connection() { return EngineProcess(UniqueFd(proxyEnd_), -1); }

private:
    int proxyEnd_ = -1;
    UniqueFd engineEnd_;
    std::thread thread_;
};

// The text of an operation whose engine is gone, how as the answer says it.
std::string Lost(const std::string& how)
{
    // The expected text of a 500 lost-connection error, for example Lost("has ended") gives
    // "...the engine of this session has ended. Please reload...".
    return "Error(500) Lost connection to server: the engine of this session " + how +
           ". Please reload the page and open the document again.";
}

// Receives the handshake and answers it with status 200.
Wire::Handshake Accept(int socket)
{
    Wire::Handshake handshake;
    // One Receiver is used per exchange, because the proxy waits for the answer before it sends
    // anything else.
    Wire::Receiver in(socket); // the front end sends nothing more before it has the answer
    EXPECT_TRUE(Wire::ReceiveHandshake(in, handshake, {}));
    EXPECT_TRUE(Wire::SendHandshakeAnswer(socket, 200));
    return handshake;
}

// Receives one operation code with its request texts.
Wire::Request Receive(int socket, Wire::OpCode expected)
{
    // Reads the op code, checks it against expected, then reads that operation's request texts
    // into first and second.
    std::int32_t code = 0;
    Wire::Receiver in(socket); // the front end sends nothing more before it has the answer
    EXPECT_TRUE(Wire::ReceiveOpCode(in, code));
    EXPECT_EQ(code, static_cast<std::int32_t>(expected));
    Wire::Request request;
    EXPECT_TRUE(Wire::ReceiveRequest(in, expected, request));
    return request;
}

// A sink that takes every notification.
bool NoSink(const std::string&)
{
    return true;
}

class ProxyApiTest : public ::testing::Test
{
protected:
    // The program log goes to one file of up to 50000000 bytes in the scratch folder; TearDown
    // puts the default log back before the folder is removed.
    void SetUp() override
    {
        folder_ = TestSupport::MakeScratchFolder("teal-proxyapi-test");
        logFile_ = (folder_ / "program.log").string();
        ProgramLog::SetLogFile(logFile_, 1, 50000000);
    }
    void TearDown() override
    {
        ProgramLog::SetLogFile("", ProgramLog::kDefaultFileCount, ProgramLog::kDefaultMaxSize);
        std::filesystem::remove_all(folder_);
    }
    // Reads the whole log, and tests take a substr from an earlier size to see only the newer
    // lines.
    std::string LogText() const { return TestSupport::ReadFile(logFile_); }

    std::filesystem::path folder_;
    std::string logFile_;
};

TEST_F(ProxyApiTest, ErrorTextFileIsTheBestExistingOneAndAMissingOneIsLoggedOnce)
{
    // The document root is global, so it is saved here and put back at the end of the test.
    const std::string savedRoot = GetDocumentRoot();
    SetDocumentRoot(folder_.string());
    // There is no translate_server folder yet, so no file is found for "de" nor for "fr, de".
    EXPECT_EQ(EngineErrorTextFile("de"), "");
    EXPECT_EQ(EngineErrorTextFile("fr, de"), "");
    const std::string log = LogText();
    const std::string line =
        "No error-text file in \"" + (folder_ / "translate_server").string() + "\" for the languages \"de\"";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // find equal to rfind means the line appears exactly once, although two lookups missed.
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;

    std::filesystem::create_directory(folder_ / "translate_server");
    std::ofstream((folder_ / "translate_server" / ".de.xml").string()) << "<zul/>";
    // With only .de.xml present, "fr, de" falls through to the de file.
    EXPECT_EQ(EngineErrorTextFile("fr, de"), (folder_ / "translate_server" / ".de.xml").string());
    SetDocumentRoot(savedRoot);
}

TEST_F(ProxyApiTest, HandshakeSendsTheSessionSettings)
{
    // Filled on the script thread and read only after the scope below, where the destructor has
    // joined that thread.
    Wire::Handshake received;
    {
        ScriptedEngine engine([&](int socket) { received = Accept(socket); });
        // Constructing the proxy performs the whole handshake.
        ProxyApi proxy(engine.Connection(), Settings(), NoSink);
    }
    EXPECT_EQ(received.sessionId, "1");
    EXPECT_EQ(received.language, ""); // there is no error-text file
    EXPECT_EQ(received.isLocalhost, 1);
    EXPECT_EQ(received.limitedFileAccess, 0);
    EXPECT_EQ(received.helpProtected, 0);
    EXPECT_EQ(received.tempSessionDir, "/tmp/TealProxy/x/AbCdEfGh12345678");
    EXPECT_EQ(received.tempDir, "/tmp/TealProxy/x");
    EXPECT_EQ(received.sessionMagic, "AbCdEfGh12345678");
    EXPECT_EQ(received.helpLanguage, "de");
}

TEST_F(ProxyApiTest, HandshakeFailures)
{
    // json tells which exception a row expects: ProxyException, whose Json() carries the engine's
    // text, or HttpExceptImpl, whose what() does.
    struct Row
    {
        const char* name;
        std::function<void(int)> answer;
        std::string error; // what(); a ProxyException's JSON when json is set
        bool json;
    };
    // The rows are a 472 answer passed through as JSON, another status turned into "Error(503)
    // busy", a 3 sent where an answer code belongs, and an engine that closes without answering.
    const std::vector<Row> rows{
        {"application error", [](int s) { Wire::SendHandshakeAnswer(s, 472, R"({"errorCode":50001})"); },
         R"({"errorCode":50001})", true},
        {"other status", [](int s) { Wire::SendHandshakeAnswer(s, 503, "busy"); }, "Error(503) busy", false},
        {"wrong answer code", [](int s) { Wire::sendInt(s, 3) && Wire::sendInt(s, 200); },
         Lost("answered out of step and was ended"), false},
        {"closed", [](int) {}, Lost("has ended"), false},
    };
    for (const Row& row : rows) {
        // The script reads the handshake before answering, so each answer comes in reply to it.
        ScriptedEngine engine([&](int socket) {
            Wire::Handshake handshake;
            Wire::Receiver in(socket);
            Wire::ReceiveHandshake(in, handshake, {});
            row.answer(socket);
        });
        try {
            ProxyApi proxy(engine.Connection(), Settings(), NoSink);
            ADD_FAILURE() << row.name << ": no error";
        } catch (const ProxyException& error) {
            EXPECT_TRUE(row.json) << row.name;
            EXPECT_EQ(error.Json(), row.error) << row.name;
        } catch (const HttpExceptImpl& error) {
            EXPECT_FALSE(row.json) << row.name;
            EXPECT_EQ(std::string(error.what()), row.error) << row.name;
        }
    }

    // No engine at all (the start failed): a lost connection that says so.
    try {
        // A default EngineProcess has no connection, which the proxy reports as an engine that
        // could not be started.
        ProxyApi proxy(EngineProcess(), Settings(), NoSink);
        ADD_FAILURE() << "no engine: no error";
    } catch (const HttpExceptImpl& error) {
        EXPECT_EQ(std::string(error.what()), Lost("could not be started"));
    }
}

TEST_F(ProxyApiTest, CallDeliversNotificationsInOrderAndAnswersWhetherTheyWereTaken)
{
    // replies records what the proxy answered for each notification, and delivered records what
    // the sink saw.
    std::vector<std::int32_t> replies;
    std::vector<std::string> delivered;
    ScriptedEngine engine([&](int socket) {
        Accept(socket);
        const Wire::Request request = Receive(socket, Wire::OpCode::Call);
        EXPECT_EQ(request.first, "updateSchemas");
        EXPECT_EQ(request.second, "{}");
        for (const char* text : {"first", "second"}) {
            Wire::sendInt(socket, Wire::AnswerCode::kNotification);
            Wire::sendText(socket, text);
            // Starting at -1 makes a missing reply visible.
            std::int32_t taken = -1;
            Wire::recvInt(socket, taken);
            replies.push_back(taken);
        }
        Wire::SendFinalAnswer(socket, 200, R"({"done":true})");
    });
    ProxyApi proxy(engine.Connection(), Settings(), [&](const std::string& text) {
        delivered.push_back(text);
        // Because the sink takes only the first notification, the engine receives 1 and then 0.
        return delivered.size() == 1; // takes the first, refuses the second
    });
    EXPECT_EQ(proxy.call("updateSchemas", "{}"), R"({"done":true})");
    EXPECT_EQ(delivered, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(replies, (std::vector<std::int32_t>{1, 0}));
}

TEST_F(ProxyApiTest, EngineStatusesBecomeExceptionsAndTheConnectionStaysUsable)
{
    // Three calls on one connection: 472 becomes a ProxyException, 503 becomes an HttpExceptImpl,
    // and a later 200 still returns its body, so error answers leave the exchange in step.
    ScriptedEngine engine([](int socket) {
        Accept(socket);
        Receive(socket, Wire::OpCode::Call);
        Wire::SendFinalAnswer(socket, 472, R"({"errorCode":50000})");
        Receive(socket, Wire::OpCode::Call);
        Wire::SendFinalAnswer(socket, 503, "engine busy");
        Receive(socket, Wire::OpCode::Call);
        Wire::SendFinalAnswer(socket, 200, "[]");
    });
    ProxyApi proxy(engine.Connection(), Settings(), NoSink);
    try {
        proxy.call("noSuchOp", "");
        ADD_FAILURE() << "no application error";
    } catch (const ProxyException& error) {
        EXPECT_EQ(error.Json(), R"({"errorCode":50000})");
    }
    try {
        proxy.call("op", "");
        ADD_FAILURE() << "no engine failure";
    } catch (const HttpExceptImpl& error) {
        EXPECT_EQ(error.status(), 503);
        EXPECT_EQ(std::string(error.what()), "Error(503) engine busy");
    }
    EXPECT_EQ(proxy.call("op", ""), "[]");
}

TEST_F(ProxyApiTest, UnexpectedAnswerCodeIsLoggedAndBreaksTheConnection)
{
    ScriptedEngine engine([](int socket) {
        Accept(socket);
        Receive(socket, Wire::OpCode::Call);
        // 7 is not an answer code the proxy expects after a call.
        Wire::sendInt(socket, 7);
        Wire::sendInt(socket, 200);
        // Nothing else may arrive: the proxy has given the connection up.
        std::int32_t more = 0;
        // The proxy closes its end instead of sending anything, so this read fails and the script
        // ends.
        EXPECT_FALSE(Wire::recvInt(socket, more));
    });
    ProxyApi proxy(engine.Connection(), Settings(), NoSink);
    try {
        proxy.call("f", "a");
        ADD_FAILURE() << "no error";
    } catch (const HttpExceptImpl& error) {
        EXPECT_EQ(std::string(error.what()), Lost("answered out of step and was ended"));
    }
    // The log line names the code, the session id, the function and its arguments.
    EXPECT_NE(LogText().find("Unexpected answerCode received: '7' from session 1 executing function 'f' with "
                             "arguments 'a'"),
              std::string::npos);
    // Later calls fail at once with the same text and no exchange.
    for (int i = 0; i < 2; ++i) {
        try {
            proxy.call("f", "a");
            ADD_FAILURE() << "no error";
        } catch (const HttpExceptImpl& error) {
            EXPECT_EQ(std::string(error.what()), Lost("answered out of step and was ended"));
        }
    }
}

TEST_F(ProxyApiTest, OptionsDocumentsAndAutoRecover)
{
    std::vector<Wire::Request> requests;
    // Each operation gets one scripted answer in order, and only the three requests whose texts
    // matter are kept.
    ScriptedEngine engine([&](int socket) {
        Accept(socket);
        requests.push_back(Receive(socket, Wire::OpCode::SetOption));
        // setOption returns nothing, so this text never reaches the test.
        Wire::SendTextAnswer(socket, "an engine complaint"); // dropped
        requests.push_back(Receive(socket, Wire::OpCode::ClearOption));
        Wire::SendTextAnswer(socket, "");
        requests.push_back(Receive(socket, Wire::OpCode::SetDocument));
        Wire::SendTextAnswer(socket, "");
        Receive(socket, Wire::OpCode::GetDocumentFormattedByFilename);
        Wire::SendDocumentAnswer(socket, "msg.tlx", "content");
        Receive(socket, Wire::OpCode::GetDocumentWithEncodedBinaryContent);
        // A document failure becomes "Error(500) No document".
        Wire::SendDocumentFailure(socket, "No document");
        Receive(socket, Wire::OpCode::SaveAutoRecoverFile);
        // A non-empty save answer gives the path with true, while the empty delete answer gives
        // ("", false).
        Wire::SendTextAnswer(socket, "autorecover/default(1).tlx");
        Receive(socket, Wire::OpCode::DeleteAutoRecoverFile);
        Wire::SendTextAnswer(socket, "");
    });
    ProxyApi proxy(engine.Connection(), Settings(), NoSink);
    proxy.setOption("fieldmode", "1");
    proxy.clearOption("theme");
    proxy.setDocument("up.tlx", "body");

    std::string name;
    std::string document;
    proxy.getDocumentFormattedByFilename(name, document);
    EXPECT_EQ(name, "msg.tlx");
    EXPECT_EQ(document, "content");
    try {
        proxy.getDocumentWithEncodedBinaryContent(name, document);
        ADD_FAILURE() << "no error";
    } catch (const HttpExceptImpl& error) {
        EXPECT_EQ(std::string(error.what()), "Error(500) No document");
    }
    EXPECT_EQ(proxy.saveAutoRecoverFile("1"),
              ProxyApiImpl::AutoRecoverResult("autorecover/default(1).tlx", true));
    EXPECT_EQ(proxy.deleteAutoRecoverFile(), ProxyApiImpl::AutoRecoverResult("", false));

    // The engine has gone: every operation reports the lost connection.
    EXPECT_THROW(proxy.saveAutoRecoverFile("1"), HttpExceptImpl);
    EXPECT_THROW(proxy.setOption("a", "b"), HttpExceptImpl);

    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[0].first, "fieldmode");
    EXPECT_EQ(requests[0].second, "1");
    EXPECT_EQ(requests[1].first, "theme");
    EXPECT_EQ(requests[2].first, "up.tlx");
    EXPECT_EQ(requests[2].second, "body");
}

// An engine that goes away in the middle of any exchange: the operation reports the lost
// connection, the engine is ended (logged once) and every later operation fails at once.
TEST_F(ProxyApiTest, AnEngineLostInTheMiddleOfAnyExchangeEndsTheSession)
{
    // One row per operation code, each paired with the proxy method that sends it.
    struct Row
    {
        Wire::OpCode code;
        std::function<void(ProxyApi&)> operation;
    };
    std::string name;
    std::string document;
    const std::vector<Row> rows{
        {Wire::OpCode::Call, [](ProxyApi& proxy) { proxy.call("f", "{}"); }},
        {Wire::OpCode::SetOption, [](ProxyApi& proxy) { proxy.setOption("a", "b"); }},
        {Wire::OpCode::ClearOption, [](ProxyApi& proxy) { proxy.clearOption("a"); }},
        {Wire::OpCode::SetDocument, [](ProxyApi& proxy) { proxy.setDocument("a.tlx", "body"); }},
        {Wire::OpCode::GetDocumentFormattedByFilename,
         [&](ProxyApi& proxy) { proxy.getDocumentFormattedByFilename(name, document); }},
        {Wire::OpCode::GetDocumentWithEncodedBinaryContent,
         [&](ProxyApi& proxy) { proxy.getDocumentWithEncodedBinaryContent(name, document); }},
        {Wire::OpCode::SaveAutoRecoverFile, [](ProxyApi& proxy) { proxy.saveAutoRecoverFile("1"); }},
        {Wire::OpCode::DeleteAutoRecoverFile, [](ProxyApi& proxy) { proxy.deleteAutoRecoverFile(); }},
    };
    for (const Row& row : rows) {
        // Only log lines written after this point belong to this row.
        const std::size_t logStart = LogText().size();
        ScriptedEngine engine([&row](int socket) {
            Accept(socket);
            // The engine reads the request and then closes without answering, as the script
            // returns.
            Receive(socket, row.code); // and goes without an answer
        });
        ProxyApi proxy(engine.Connection(), Settings(), NoSink);
        // The second attempt shows the same text, and connectionLost stays set.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                row.operation(proxy);
                ADD_FAILURE() << static_cast<int>(row.code) << ": no error";
            } catch (const HttpExceptImpl& error) {
                EXPECT_EQ(error.status(), 500);
                EXPECT_EQ(std::string(error.what()), Lost("has ended"));
            }
            EXPECT_TRUE(proxy.connectionLost());
        }
        const std::string log = LogText().substr(logStart);
        const std::string line = "engine process -1 ended";
        EXPECT_NE(log.find(line), std::string::npos) << static_cast<int>(row.code) << log;
        // The engine's end is logged once per engine, even across two failed attempts.
        EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    }
}

// A notification the front end's sink could not take leaves the call half done: its error passes
// on and the engine is ended.
TEST_F(ProxyApiTest, ASinkThatFailsEndsTheEngine)
{
    ScriptedEngine engine([](int socket) {
        Accept(socket);
        Receive(socket, Wire::OpCode::Call);
        Wire::sendInt(socket, Wire::AnswerCode::kNotification);
        Wire::sendText(socket, "progress");
        std::int32_t taken = 0;
        // The proxy drops the connection instead of replying whether the notification was taken.
        EXPECT_FALSE(Wire::recvInt(socket, taken)); // the proxy has given the connection up
    });
    // This sink throws instead of answering.
    ProxyApi proxy(engine.Connection(), Settings(),
                   [](const std::string&) -> bool { throw std::runtime_error("sink failed"); });
    try {
        proxy.call("updateSchemas", "{}");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "sink failed");
    }
    EXPECT_TRUE(proxy.connectionLost());
    try {
        proxy.call("updateSchemas", "{}");
        ADD_FAILURE() << "no error";
    } catch (const HttpExceptImpl& error) {
        // Later calls report the connection as ended out of step, not as "has ended".
        EXPECT_EQ(std::string(error.what()), Lost("answered out of step and was ended"));
    }
}

// An engine that keeps its end open and answers nothing is given up after the exchange time-out,
// which the answer and the log name.
TEST_F(ProxyApiTest, AnEngineSilentPastTheTimeOutIsNamedSo)
{
    ScriptedEngine engine([](int socket) {
        Accept(socket);
        Receive(socket, Wire::OpCode::Call);
        std::int32_t more = 0;
        // The script blocks until the proxy gives up and closes its end.
        EXPECT_FALSE(Wire::recvInt(socket, more)); // until the proxy gives the connection up
    });
    EngineSessionSettings settings = Settings();
    // The 250 ms appears in both the error text and the log line below.
    settings.exchangeTimeout = std::chrono::milliseconds(250);
    ProxyApi proxy(engine.Connection(), settings, NoSink);
    const std::size_t logStart = LogText().size();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            proxy.call("f", "{}");
            ADD_FAILURE() << "no error";
        } catch (const HttpExceptImpl& error) {
            EXPECT_EQ(std::string(error.what()), Lost("did not answer within 250 ms and was ended"));
        }
    }
    // The log names the time-out setting Server/EngineTimeout and says the engine was killed.
    EXPECT_NE(LogText().substr(logStart).find(
                  "engine process -1 did not answer within 250 ms (Server/EngineTimeout): killed"),
              std::string::npos)
        << LogText().substr(logStart);
}

// ---- Against the stand-in engine process ----

EngineProcess StartTestEngine()
{
    // The test engine binary is taken from the build folder.
    EngineLaunchSettings launch;
    launch.executable = std::string(TEAL_BINARY_DIR) + "/bin/teal_test_engine";
    return spawnEngine(launch);
}

// Polls up to 2000 times, 5 ms apart, for about 10 s in all. ESRCH from kill with signal 0 means
// no process at all, so the engine was also reaped.
bool ProcessGone(pid_t pid)
{
    for (int i = 0; i < 2000; ++i) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) {
            return true; // ended and reaped: not even a zombie is left
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_F(ProxyApiTest, TalksToAnEngineProcessAndReapsIt)
{
    pid_t pid = -1;
    {
        std::vector<std::string> notifications;
        ProxyApi proxy(StartTestEngine(), Settings(), [&](const std::string& text) {
            notifications.push_back(text);
            return true;
        });
        // The pid is taken while the proxy lives; the proxy's end at this scope's close has to end
        // and reap the engine.
        pid = proxy.EnginePid();
        ASSERT_GT(pid, 0);
        EXPECT_EQ(proxy.call("resetUndoStack", "{}"), R"({"do":{"seq":0,"undo":false,"redo":false}})");
        // Two notifications, both taken by the sink, show up as [1,1].
        EXPECT_EQ(proxy.call("updateSchemas", ""), R"({"taken":[1,1]})");
        EXPECT_EQ(notifications.size(), 2U);
        // The option set here is read back through an ordinary call.
        proxy.setOption("@incarnation", "1");
        EXPECT_EQ(proxy.call("getOption", "@incarnation"), R"("1")");
        EXPECT_THROW(proxy.call("noSuchOp", "{}"), ProxyException);
        // A name that is not UTF-8 is an unknown name like any other (472), and the engine stays.
        try {
            // Invalid UTF-8 bytes in the name come back as the same 472 errorCode as any unknown
            // name.
            proxy.call("no\xffSuch\xc3", "{}");
            ADD_FAILURE() << "no application error";
        } catch (const ProxyException& error) {
            EXPECT_NE(error.Json().find(R"("errorCode":50000)"), std::string::npos) << error.Json();
        }
        // An echo afterwards shows the engine is still serving.
        EXPECT_EQ(proxy.call("echo", "[1]"), "[1]");
    }
    EXPECT_TRUE(ProcessGone(pid));

    // An engine that refuses the handshake is ended as well.
    EngineSessionSettings refused = Settings();
    // With this language list the test engine refuses the handshake, so the constructor throws
    // ProxyException.
    refused.languageList = "x-refuse";
    EngineProcess engine = StartTestEngine();
    // The pid is read before the engine is moved into the proxy.
    const pid_t refusedPid = engine.Pid();
    EXPECT_THROW(ProxyApi(std::move(engine), refused, NoSink), ProxyException);
    EXPECT_TRUE(ProcessGone(refusedPid));
}

TEST_F(ProxyApiTest, ConcurrentOperationsNeverInterleaveOnTheConnection)
{
    std::atomic<int> notifications{0};
    ProxyApi proxy(StartTestEngine(), Settings(), [&](const std::string&) {
        ++notifications;
        return true;
    });
    // Each worker makes 50 rounds with arguments unique to its thread, so an answer meant for
    // another thread's exchange would count as wrong.
    const auto worker = [&proxy](int id) {
        int wrong = 0;
        for (int i = 0; i < 50; ++i) {
            const std::string args = std::to_string(id) + "-" + std::to_string(i);
            wrong += proxy.call("echo", args) == args ? 0 : 1;
            wrong += proxy.call("updateSchemas", "") == R"({"taken":[1,1]})" ? 0 : 1;
            proxy.setOption("k" + std::to_string(id), args);
            // second is true for each save that the engine confirmed.
            wrong += proxy.saveAutoRecoverFile("1").second ? 0 : 1;
        }
        return wrong;
    };
    std::vector<std::future<int>> workers;
    workers.reserve(4);
    for (int id = 0; id < 4; ++id) {
        workers.push_back(std::async(std::launch::async, worker, id));
    }
    for (auto& done : workers) {
        EXPECT_EQ(done.get(), 0);
    }
    // 4 workers × 50 rounds × 2 notifications per updateSchemas = 400.
    EXPECT_EQ(notifications, 4 * 50 * 2);
    // 4 workers × 50 rounds = 200 saves reached the engine, and none were deletes.
    EXPECT_EQ(proxy.call("counters", ""), R"({"saves":200,"deletes":0})");
}

} // namespace
} // namespace TealProxy::Dispatcher
