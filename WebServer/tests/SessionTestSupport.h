// A fake engine and a fixture for the session layer's tests: sessions are created through the real
// table, with an engine that runs in-process and records what it was asked.
#pragma once

#include "WebServer/Common/HttpException.h"
#include "WebServer/Http/Admission.h"
#include "WebServer/RunModes/ProcessSettings.h"
#include "WebServer/Sessions/Session.h"
#include "WebServer/Sessions/SessionClock.h"
#include "WebServer/Sessions/SessionEnvironment.h"
#include "WebServer/Sessions/SessionTable.h"
#include "base/log/ProgramLog.h"
#include "proxy/json/ProxyException.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"
#include "wire/ProxyApiImpl.h"
#include "wire/WireProtocol.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace TealProxy::HttpServer::Testing {

// What the fake engines were asked; shared by the engines of one test and outliving them.
struct EngineRecord
{
    // Guards calls, options and the plain counters; running and mostRunning are atomics and are
    // updated without it.
    std::mutex lock;
    std::vector<std::string> calls; // "name:arguments" in the order they ran
    // Each setOption call as name and value, in the order the engines made them.
    std::vector<std::pair<std::string, std::string>> options;
    int saves = 0;
    int deletes = 0;
    int destroyed = 0;
    std::atomic<int> running{0};
    // The highest number of calls seen in progress at once, across every engine sharing this
    // record.
    std::atomic<int> mostRunning{0};

    // Returns a copy taken under the lock, so a test can read while engines still run.
    std::vector<std::string> Calls()
    {
        std::lock_guard guard(lock);
        return calls;
    }
    int Saves()
    {
        std::lock_guard guard(lock);
        return saves;
    }
};

class FakeEngine : public ProxyApiImpl
{
public:
    // Runs a call: returns the answer or throws. Default: {"ran":"<arguments>"}.
    using Behaviour =
        std::function<std::string(FakeEngine& engine, const std::string& name, const std::string& args)>;

    // An empty behaviour gives the default answer and an empty onSave is skipped.
    FakeEngine(std::shared_ptr<EngineRecord> record, Wire::NotificationSink notify, Behaviour behaviour,
               std::function<void()> onSave)
        : record_(std::move(record)), notify_(std::move(notify)), behaviour_(std::move(behaviour)),
          onSave_(std::move(onSave))
    {
    }
    // Counting destructions lets a test see when the last holder of a session has let its engine
    // go.
    ~FakeEngine() override
    {
        std::lock_guard guard(record_->lock);
        ++record_->destroyed;
    }

    bool Notify(const std::string& text) { return notify_(text); }

    std::string call(const std::string& name, const std::string& arguments) override
    {
        // The loop stores the new count only while it exceeds the stored peak: with a peak of 2
        // and now 3 it writes 3, and a failed exchange reloads the peak and checks again.
        const int now = ++record_->running;
        int most = record_->mostRunning;
        while (now > most && !record_->mostRunning.compare_exchange_weak(most, now)) {
        }
        // The guard's destructor lowers running on every exit, a throw from the behaviour
        // included.
        struct Done
        {
            EngineRecord& record;
            ~Done() { --record.running; }
        } done{*record_};
        {
            std::lock_guard guard(record_->lock);
            // Recorded before the behaviour runs, so a call that throws is still listed.
            record_->calls.push_back(name + ":" + arguments);
        }
        if (behaviour_) {
            return behaviour_(*this, name, arguments);
        }
        // The arguments are placed between the quotes as given: arguments x answer {"ran":"x"}.
        return R"({"ran":")" + arguments + R"("})";
    }
    void setOption(const std::string& name, const std::string& value) override
    {
        std::lock_guard guard(record_->lock);
        record_->options.emplace_back(name, value);
    }
    void clearOption(const std::string&) override {}
    void setDocument(const std::string&, const std::string&) override {}
    void getDocumentFormattedByFilename(std::string&, std::string&) override {}
    void getDocumentWithEncodedBinaryContent(std::string&, std::string&) override {}
    AutoRecoverResult saveAutoRecoverFile(const std::string&) override
    {
        // The hook runs before the count, so a hook that blocks holds the save uncounted.
        if (onSave_) {
            onSave_();
        }
        std::lock_guard guard(record_->lock);
        ++record_->saves;
        return {"saved", true};
    }
    AutoRecoverResult deleteAutoRecoverFile() override
    {
        std::lock_guard guard(record_->lock);
        ++record_->deletes;
        // Each deletion is counted and answers an empty message with false.
        return {"", false};
    }

private:
    std::shared_ptr<EngineRecord> record_;
    Wire::NotificationSink notify_;
    Behaviour behaviour_;
    std::function<void()> onSave_;
};

// Waits (bounded, generously) until the condition holds; the answer says whether it did.
inline bool Eventually(const std::function<bool()>& condition)
{
    // Up to 2000 checks 5 ms apart, about ten seconds, then one last check whose result is
    // returned.
    for (int i = 0; i < 2000; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

inline dlib::incoming_things Request(const std::map<std::string, std::string>& queries,
                                     const std::string& peer = "127.0.0.1")
{
    // The peer address is what the local check reads; the local address and ports 40000 and 8181
    // are fixed.
    dlib::incoming_things request(peer, "127.0.0.1", 40000, 8181);
    request.path = "/zul/";
    request.request_type = "GET";
    // Each query is copied in; an empty map gives a bare GET of /zul/.
    for (const auto& [name, value] : queries) {
        request.queries[name] = value;
    }
    return request;
}

// The outcome of one request: status, headers and body, or the HTTP error it ended with.
struct Outcome
{
    int status = 200;
    std::string body;
    dlib::outgoing_things answer;
    std::string error; // what() of an exception, "" when none
};

class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own scratch folder; the process temporary folder and the program log
        // are pointed into it, so session folders and log lines can be checked and removed.
        folder_ = TestSupport::MakeScratchFolder("teal-session-test");
        savedTemporaryFolder_ = ProcessSettings::temporaryFolder;
        sessionsFolder_ = folder_ / "sessions";
        std::filesystem::create_directory(sessionsFolder_);
        ProcessSettings::temporaryFolder = sessionsFolder_;
        // Port 0 and no server option, so only local peers are admitted unless a test sets the
        // option.
        ProcessSettings::standalonePort = 0;
        SetServerOptionGiven(0);
        logFile_ = (folder_ / "program.log").string();
        ProgramLog::SetLogFile(logFile_, 1, 50000000);

        SessionEnvironment& environment = Environment();
        // Keeps the settings of the last engine started; with failEngineStart it calls
        // lostConnection before an engine exists.
        environment.makeEngine = [this](Session& session, const Dispatcher::EngineSessionSettings& settings) {
            lastSettings = settings;
            if (failEngineStart) {
                HttpServer::lostConnection();
            }
            // The engine's notifications go to the session's progress replies.
            return std::make_unique<FakeEngine>(
                record, [&session](const std::string& text) { return session.replies().progress(text); },
                behaviour, onSave);
        };
        // These lambdas read the fixture's fields at call time, so a test can change a field after
        // SetUp and the next session sees it.
        environment.engineDataFolder = [this] { return engineDataFolder; };
        environment.autoRecoverMinutes = [this] { return autoRecoverMinutes; };
        environment.minKeepAlivePeriod = [this] { return minKeepAlivePeriod; };
        environment.engineOptions = [] { return std::vector<std::pair<std::string, std::string>>{}; };
        environment.sequencerWait = [] { return std::chrono::milliseconds(10000); };
        // An empty table and a counter of 0 make each test's first session id 1.
        ClearTable();
    }

    void TearDown() override
    {
        // Emptied before the environment and tick clock are reset; the scratch folder is then
        // removed, ignoring errors.
        ClearTable();
        ResetEnvironment();
        SetTickClockForTesting(nullptr);
        ProgramLog::SetLogFile("", ProgramLog::kDefaultFileCount, ProgramLog::kDefaultMaxSize);
        ProcessSettings::temporaryFolder = savedTemporaryFolder_;
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    static void ClearTable()
    {
        // The entries are swapped out under the lock and dropped after it is released, when old
        // goes out of scope, so sessions are not destroyed while tableLock is held.
        std::map<std::string, std::shared_ptr<Session>> old;
        {
            std::lock_guard lock(Sessions().tableLock);
            old.swap(Sessions().sessions);
            Sessions().sessionCounter = 0;
        }
    }

    std::shared_ptr<Session> Create(const std::map<std::string, std::string>& queries = {},
                                    dlib::outgoing_things* answerOut = nullptr)
    {
        dlib::outgoing_things answer;
        Admission admission("127.0.0.1");
        // If create_session throws, answerOut is left unchanged.
        auto session = Session::create_session(Request(queries), answer, admission);
        if (answerOut != nullptr) {
            *answerOut = answer;
        }
        return session;
    }

    static std::map<std::string, std::string> Ids(const Session& session,
                                                  std::map<std::string, std::string> more = {})
    {
        // Any id or key already in more is overwritten with the session's own.
        more["SessionId"] = session.sessionIdText();
        more["SessionKey"] = session.sessionKey();
        return more;
    }

    // An "api" request as the router runs it: sequenced when "SequenceNo" is given, else under the
    // call lock; of the incarnation "IncarnationNo" names, else of the current one.
    static Outcome Api(const std::shared_ptr<Session>& session,
                       const std::map<std::string, std::string>& queries)
    {
        Outcome outcome;
        std::ostringstream out;
        try {
            const dlib::incoming_things request = Request(queries);
            Admission admission("127.0.0.1");
            const auto named = queries.find("IncarnationNo");
            // IncarnationNo is parsed with stoul, so a value that is not a number throws and ends
            // in outcome.error.
            const std::uint32_t incarnation = named == queries.end()
                                                  ? session->incarnation()
                                                  : static_cast<std::uint32_t>(std::stoul(named->second));
            const auto number = queries.find("SequenceNo");
            if (number != queries.end()) {
                bool reset = false;
                bool skip = false;
                // The sequencer may ask for a reset, reported through Zul-Reset, or say the call
                // is to be skipped; otherwise the call runs under the calls the sequencer holds.
                Session::AutoSequencer sequencer(session,
                                                 static_cast<std::uint32_t>(std::stoul(number->second)),
                                                 incarnation, reset, skip, admission);
                if (reset) {
                    outcome.answer.headers["Zul-Reset"] = "true";
                } else if (!skip) {
                    session->callAPI(sequencer.calls(), out, request, outcome.answer, admission);
                }
            } else {
                // Without a sequence number, the call waits its turn under the call lock for the
                // named incarnation.
                const CallSequence::Hold calls =
                    session->holdCallsInTurn(admission, incarnation, outcome.answer);
                session->callAPI(calls, out, request, outcome.answer, admission);
            }
        } catch (const std::exception& error) {
            outcome.error = error.what();
        }
        outcome.status = outcome.answer.http_return;
        outcome.body = out.str();
        return outcome;
    }

    static Outcome KeepAlive(const std::shared_ptr<Session>& session,
                             const std::map<std::string, std::string>& queries)
    {
        Outcome outcome;
        std::ostringstream out;
        try {
            Admission admission("127.0.0.1");
            // The session is passed in directly, with no lookup from the queries.
            Session::keep_alive(session, out, Request(queries), outcome.answer, admission);
        } catch (const std::exception& error) {
            outcome.error = error.what();
        }
        outcome.status = outcome.answer.http_return;
        outcome.body = out.str();
        return outcome;
    }

    std::string LogText() const { return TestSupport::ReadFile(logFile_); }

    // What a request of this machine's browser was let in with (a reset waits its turn with it).
    Admission admission{"127.0.0.1"};

    std::filesystem::path folder_;
    std::filesystem::path sessionsFolder_; // the process temporary folder of the sessions
    std::filesystem::path savedTemporaryFolder_;
    std::string logFile_;
    std::shared_ptr<EngineRecord> record = std::make_shared<EngineRecord>();
    FakeEngine::Behaviour behaviour;
    std::function<void()> onSave;
    Dispatcher::EngineSessionSettings lastSettings;
    bool failEngineStart = false;
    // The engine data folder's length is checked against 104 characters; "/tmp" stays well inside.
    std::string engineDataFolder = "/tmp";
    // In minutes; it becomes the session's autoRecoverInterval.
    int autoRecoverMinutes = 15;
    // No shortest keep-alive period: a timer of a few milliseconds ends a session at once.
    std::chrono::milliseconds minKeepAlivePeriod{0};
};

} // namespace TealProxy::HttpServer::Testing
