// A browser session of the front end: its key, its engine, its temporary folder, and the state of
// call sequencing, keep-alive polls, queued answers and auto-recover saves, with the two locks that
// guard them. Sessions live under shared ownership in the session table (SessionTable.h).
//
// Lock order: a session's apiLock, then its background slot's lock, then the engine connection's
// exchange lock, then the session's notifyLock. Nothing is taken while notifyLock is held. The table
// lock guards the table alone: nothing else is taken under it and it is never held while anything
// waits on an engine, so one session's engine cannot hold up another session.
#pragma once

#include "WebServer/Common/ProxyApiImpl.h"
#include "WebServer/Sessions/BackgroundCall.h"
#include "WebServer/Sessions/QueuedReply.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <dlib/server/server_http.h>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>

namespace TealProxy::HttpServer {

// The version the browser code is told at session creation ("Zul-ApiVersion").
inline constexpr const char* kApiVersion = "5.7.1.0";
// How far ahead of the expected number a sequenced call may be. Each call ahead parks a connection
// until its turn, so this also bounds the parked calls of a session.
inline constexpr std::uint32_t kMaxSequenceAhead = 32;
// The most keep-alive polls a session keeps parked at once, whatever limit the browser asks for.
inline constexpr std::uint32_t kMaxKeepAlivePolls = 4;
// The 404 text for a session that is not (or no longer) in the table.
inline constexpr const char* kSessionGoneText = "The service has been restarted, or the session was timed "
                                                "out. Please reload the page to start a new session.";

class Session : public std::enable_shared_from_this<Session>
{
public:
    class Suspend;
    class AutoSequencer;

    // Builds the session's engine (which starts its engine process and completes the handshake)
    // and creates the session's temporary folder. The engine's errors leave the constructor.
    // cookieName "SessionMagic"+id; key and idText already checked (SessionInput.h); isLocalhost
    // tells the engine whether the browser runs on this machine (decided by the peer address).
    Session(std::string cookieName, std::string key, std::string idText, std::string languageList,
            std::string clientAddress, bool limitedFileAccess, bool isLocalhost);
    // Removes the temporary folder, waits for a running auto-recover save, ends the engine. With
    // the launcher link, the last session's end ends the program.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // ---- Session table (SessionTable.cpp) ----

    // "createSession" and the start page: the session of the request's key, reset (re-attached),
    // or a new one. Sets the session headers and the cookie on the answer. Throws HttpExceptImpl.
    static std::shared_ptr<Session> create_session(const dlib::incoming_things& request,
                                                   dlib::outgoing_things& answer);
    // The session a request names by "SessionId" and "SessionKey" (or the cookie), checked against
    // "IncarnationNo" (0 resets the session). Throws HttpExceptImpl (400, 404).
    static std::shared_ptr<Session> get_session(const dlib::incoming_things& request,
                                                dlib::outgoing_things& answer);
    // The same for a key and an incarnation taken from a path (help requests); the key is checked.
    static std::shared_ptr<Session> get_session(const std::string& key, std::uint32_t incarnation,
                                                dlib::outgoing_things& answer);

    // "Session(<thread id>, magic=\"<first characters of the key>...\")" for error texts and logs;
    // the whole key never appears.
    std::string description() const;

    // Sends the engine the command-line options, "@sessionId" and "@incarnation" and sets the
    // "Zul-SessionId" and "Zul-IncarnationNo" headers.
    void initialise(dlib::outgoing_things& answer);

    // ---- API calls (SessionApi.cpp); the caller holds apiLock() ----

    // One "api" request: a foreground call answering with the engine's JSON (472 with the error
    // object for an application error) or, with "hndl", a background call answering
    // "Started in Background". Throws HttpExceptImpl for "Missing func" and engine failures.
    void callAPI(std::ostream& out, const dlib::incoming_things& request, dlib::outgoing_things& answer);
    // "cancel": answers for the query's "handle" are dropped from now on. Takes no lock of the caller.
    static void cancel(const std::shared_ptr<Session>& session, std::ostream& out,
                       const dlib::incoming_things& request, dlib::outgoing_things& answer);

    // Stores an answer for the next poll, marked with the current notify handle ("Zul-Notify" for a
    // notification, else "Zul-Handle"). Dropped (true) without a handle; dropped (false) when the
    // handle was cancelled.
    bool queueReply(const QueuedReply& reply, const std::string& text, bool isNotification);
    // An engine progress notification of the running call.
    bool notifyProgress(const std::string& text);
    // A sequencing notice ("Zul-Notify: error").
    void pushNotification(const std::string& text);

    // ---- Keep-alive (KeepAlive.cpp) ----

    // "ka": delivers a queued answer or parks until one is queued, a newer poll replaces this one,
    // or the session is reset (answer with "Zul-Reset") or closed (400 "Session Aborted").
    static void keep_alive(const std::shared_ptr<Session>& session, std::ostream& out,
                           const dlib::incoming_things& request, dlib::outgoing_things& answer);
    // The browser is alive: the next watchdog check is one keep-alive interval away.
    void touch();
    // Caller holds notifyLock: gives every parked poll that state and wakes it.
    void wakeKeepAlive(int state);
    // The watchdog's check (under the table lock): a deadline before now is a miss; the fourth miss
    // in a row answers true (abort), any other moves the deadline one interval on.
    bool missedDeadline(std::uint64_t now);

    // ---- Sequencing (AutoSequencer.cpp); the caller holds apiLock() ----

    // Gives every parked call that state and wakes it.
    void wakeParked(int state);
    // The first number above n that was not skipped or given up.
    std::uint32_t nextExpected(std::uint32_t n) const;
    std::uint32_t expectedSequence() const { return expectedSequence_; }

    // ---- Auto-recover saves (AutoRecover.cpp) ----

    void initAutoRecover();
    bool isAutoRecoverDue();
    // Caller holds notifyLock: starts a save on a thread of its own when one is due and none runs.
    void scheduleAutoRecover();
    // Takes apiLock and asks the engine to save; failures are logged.
    void saveAutoRecoverNow();
    std::int64_t autoRecoverInterval() const { return autoRecoverInterval_; }

    // ---- Access for the router and the session functions ----

    const std::string& cookieName() const { return cookieName_; }
    const std::string& sessionKey() const { return sessionKey_; }
    const std::string& sessionIdText() const { return sessionIdText_; }
    const std::string& clientAddress() const { return clientAddress_; }
    // process temporary folder / key
    const std::string& sessionFolder() const { return sessionFolder_; }
    std::string sessionLanguage() const;
    void setSessionLanguage(const std::string& languageList);
    // The incarnation the browser must name; changed under apiLock.
    std::uint32_t incarnation() const { return incarnation_; }
    // The engine; use it with apiLock() held (the exchanges themselves are serialised anyway).
    ProxyApiImpl& engine() { return *engine_; }
    std::mutex& apiLock() { return apiLock_; }
    std::mutex& notifyLock() { return notifyLock_; }
    Background::Slot& backgroundSlot() { return backgroundSlot_; }
    // After an engine failure: when the engine is gone for good (it stopped answering and was
    // killed, or it ended), the session leaves the table and is closed for its parked requests.
    void abortIfEngineLost();
    std::uint32_t keepAliveInterval() const { return keepAliveInterval_; }
    std::uint64_t deadline() const { return deadline_; }
    std::uint32_t missedCount() const { return missedCount_; }
    // The handle that marks queued answers (guarded by notifyLock inside).
    std::string notifyHandle() const;
    void setNotifyHandle(const std::string& handle);
    // How many calls and polls are parked and answers queued (each takes its lock; for diagnostics).
    std::size_t parkedCallCount();
    std::size_t parkedPollCount();
    std::size_t queuedReplyCount();
    // Set by closeSession: parked and later polls and calls end with their abort errors.
    bool isClosed() const { return closed_; }

private:
    friend void resetSession(Session& session, const std::string& idText, dlib::outgoing_things& answer,
                             const std::string& languageList);
    friend void closeSession(const std::shared_ptr<Session>& session);

    void deliver(std::ostream& out, dlib::outgoing_things& answer); // caller holds notifyLock

    std::string cookieName_;
    std::string sessionKey_;
    std::string sessionIdText_;
    std::string clientAddress_;
    std::string sessionFolder_;
    std::unique_ptr<ProxyApiImpl> engine_;

    Background::Slot backgroundSlot_;

    // Under apiLock.
    std::mutex apiLock_;
    std::uint32_t expectedSequence_ = 1;
    std::map<std::uint32_t, std::shared_ptr<Suspend>> parkedCalls_;
    std::set<std::uint32_t> finishedSequences_;

    // Under notifyLock.
    mutable std::mutex notifyLock_;
    std::string sessionLanguage_;
    std::string notifyHandle_;
    std::string cancelledHandle_;
    std::uint32_t keepAliveLimit_ = 1;
    std::deque<QueuedReply> replyQueue_;
    std::list<std::shared_ptr<Suspend>> keepAlivePolls_; // in arrival order
    std::future<void> autoRecoverThread_;

    // Read and written from several threads without a common lock.
    std::atomic<std::uint32_t> keepAliveInterval_{15000}; // milliseconds
    std::atomic<std::uint32_t> missedCount_{0};
    std::atomic<std::uint64_t> deadline_;
    std::atomic<std::uint64_t> lastAutoRecoverSave_{0};
    std::atomic<std::int64_t> autoRecoverInterval_{0}; // microseconds, 0 = off
    std::atomic<bool> closed_{false};
    std::atomic<std::uint32_t> incarnation_{1};
};

// A parked request: a sequenced call waiting for its turn (signal bound to apiLock) or a keep-alive
// poll (bound to notifyLock). The state tells the waiter why it was woken.
class Session::Suspend
{
public:
    static constexpr int kWaiting = 0;
    static constexpr int kRecheck = 1; // polls: done
    static constexpr int kAnswerQueued = 2;
    static constexpr int kReset = 3;
    static constexpr int kAborted = 4;

    Suspend(std::shared_ptr<Session> session, std::uint64_t arrival, std::string name)
        : session(std::move(session)), arrival(arrival), name(std::move(name))
    {
    }

    // The caller holds the bound lock. True when signalled within the time-out.
    bool waitFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout);
    void wait(std::unique_lock<std::mutex>& lock);
    // The caller holds the bound lock.
    void signal();

    int state = kWaiting;
    std::shared_ptr<Session> session;
    std::uint64_t arrival;
    std::string name;

private:
    std::condition_variable signal_;
    bool signalled_ = false;
};

// Runs the sequenced calls of a session in "SequenceNo" order. Created on the stack of an "api"
// request; returns holding apiLock with one of: the call is due (both flags false), the call must be
// answered with "Zul-Reset" (reset), or it must not run and gets an empty answer (skip). Throws
// HttpExceptImpl 400 "Aborting request #n in session s." when the session closes or a duplicate
// replaces the parked call, and 400 "Bad Request" for a number more than kMaxSequenceAhead ahead. The
// destructor moves the sequence on and releases apiLock.
class Session::AutoSequencer
{
public:
    AutoSequencer(std::shared_ptr<Session> session, std::uint32_t number, bool& reset, bool& skip);
    ~AutoSequencer();
    AutoSequencer(const AutoSequencer&) = delete;
    AutoSequencer& operator=(const AutoSequencer&) = delete;

private:
    void park(bool& reset, bool& skip);

    std::shared_ptr<Session> session_;
    std::uint32_t number_;
    std::unique_lock<std::mutex> lock_;
    int sequencerState_ = 1;
};

} // namespace TealProxy::HttpServer
