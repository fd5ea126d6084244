// A browser session of the front end: its key, its engine, its temporary folder, and the state of
// call sequencing (CallSequence.h), keep-alive polls and queued answers (ReplyQueue.h) and
// auto-recover saves. Sessions live under shared ownership in the session table (SessionTable.h).
//
// Lock order: the call lock (CallSequence.h), then the background slot's lock, then the engine
// connection's exchange lock, then the reply queue's lock (ReplyQueue.h). The call lock is reachable
// only as a CallSequence::Hold and the reply queue's lock never leaves its class, which calls
// nothing while holding it, so no path takes them the other way round. languageLock_ and
// autoRecoverLock_ each guard their member alone: nothing is taken under them. The table lock
// guards the table alone: nothing else is taken under it and it is never held while anything waits
// on an engine, so one session's engine cannot hold up another session.
#pragma once

#include "WebServer/Access/ClientShares.h"
#include "WebServer/Sessions/BackgroundCall.h"
#include "WebServer/Sessions/CallSequence.h"
#include "WebServer/Sessions/EndWatchers.h"
#include "WebServer/Sessions/QueuedReply.h"
#include "WebServer/Sessions/ReplyQueue.h"
#include "wire/ProxyApiImpl.h"

#include <atomic>
#include <cstdint>
#include <dlib/server/server_http.h>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

namespace TealProxy::HttpServer {

class CallAdmission;
class WaitingTurn;

// The version the browser code is told at session creation ("Zul-ApiVersion").
inline constexpr const char* kApiVersion = "5.7.1.0";
// How far ahead of the expected number a sequenced call may be. Each call ahead parks a connection
// until its turn, so this also bounds the parked calls of a session.
inline constexpr std::uint32_t kMaxSequenceAhead = 32;
// The 503 text of a session start beyond the sessions of a client address or of all.
inline constexpr const char* kTooManySessionsText = "Too many sessions. Please try again later.";
// The 409 text for a "createSession" naming the id of another session.
inline constexpr const char* kSessionIdInUseText = "The session id is in use by another session.";
// The 404 text for a session that is not (or no longer) in the table.
inline constexpr const char* kSessionGoneText = "The service has been restarted, or the session was timed "
                                                "out. Please reload the page to start a new session.";

class Session : public std::enable_shared_from_this<Session>
{
public:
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

    // "createSession" and the start page. With a key (the query's "SessionKey", or with a
    // "SessionId" the cookie of that id unless "noCookie"): the session of that key and id, reset
    // (re-attached); a key no session has is 404, an id another session has 409, and the cookie
    // alone on a request not marked same-origin 403. Without one: a new session, whose id and key
    // the server draws. Sets the session headers and the cookie on the answer. Throws HttpExceptImpl.
    // admission: the request's, with which a re-attachment's reset waits its turn.
    static std::shared_ptr<Session> create_session(const dlib::incoming_things& request,
                                                   dlib::outgoing_things& answer, CallAdmission& admission);
    // What a request does to the session it names: one that changes it is taken with the session
    // cookie alone only when the browser marked it same-origin (AccessRules rule 7).
    enum class Use
    {
        Reads,
        Changes
    };
    // The session a request names by "SessionId" and "SessionKey" (or the cookie), checked against
    // "IncarnationNo" (0 resets the session, so it counts as a change: the reset waits its turn
    // with the request's admission). Throws HttpExceptImpl (400, 404; 403 for a change named by
    // the cookie alone on a request not marked same-origin). With belongsTo: the incarnation the
    // request belongs to, which a request that waits its turn checks again once it has it (the
    // one it named; with 0 the one its reset began; else the one current when it was found).
    static std::shared_ptr<Session> get_session(const dlib::incoming_things& request,
                                                dlib::outgoing_things& answer, CallAdmission& admission,
                                                Use use = Use::Changes, std::uint32_t* belongsTo = nullptr);
    // The session a request names, checked as get_session checks it for a change but without its
    // incarnation (nothing is reset): what a request that works for the session before it is
    // routed (an upload whose body is still to come) watches. Throws HttpExceptImpl as get_session does.
    static std::shared_ptr<Session> named_session(const dlib::incoming_things& request);
    // The same for an id, a key and an incarnation taken from a path (help requests); id and key
    // are checked. A key given with another id than its session's finds nothing (404).
    static std::shared_ptr<Session> get_session(const std::string& id, const std::string& key,
                                                std::uint32_t incarnation, dlib::outgoing_things& answer,
                                                CallAdmission& admission, std::uint32_t* belongsTo = nullptr);

    // "Session(<thread id>, magic=\"<first characters of the key>...\")" for error texts and logs;
    // the whole key never appears.
    std::string description() const;

    // Sends the engine the command-line options, "@sessionId" and "@incarnation" and sets the
    // "Zul-SessionId" and "Zul-IncarnationNo" headers.
    void initialise(dlib::outgoing_things& answer);

    // ---- API calls (SessionApi.cpp) ----

    // One "api" request, run under the call lock: a foreground call answering with the engine's
    // JSON (472 with the error object for an application error), which passes through the
    // request's admission to its client as it arrives, or, with "hndl", a background call
    // answering "Started in Background", whose copy of the arguments takes its memory from the
    // admission's. Throws HttpExceptImpl for "Missing func" and engine failures.
    void callAPI(const CallSequence::Hold& calls, std::ostream& out, const dlib::incoming_things& request,
                 dlib::outgoing_things& answer, CallAdmission& admission);
    // "cancel": answers for the query's "handle" are dropped from now on. Takes no lock of the caller.
    static void cancel(const std::shared_ptr<Session>& session, std::ostream& out,
                       const dlib::incoming_things& request, dlib::outgoing_things& answer);

    // ---- Keep-alive (KeepAlive.cpp) ----

    // "ka": delivers a queued answer or parks until one is queued, a newer poll replaces this one,
    // or the session is reset (answer with "Zul-Reset") or closed (400 "Session Aborted"). A parked
    // poll gives its answer's place back through the admission, and takes it back before it
    // takes an answer (503 without room, the answer left for the next poll).
    static void keep_alive(const std::shared_ptr<Session>& session, std::ostream& out,
                           const dlib::incoming_things& request, dlib::outgoing_things& answer,
                           CallAdmission& admission);
    // The browser is alive: the next watchdog check is one keep-alive interval away.
    void touch();
    // The watchdog's check (under the table lock): a deadline before now is a miss; the fourth miss
    // in a row answers true (abort), any other moves the deadline one interval on.
    bool missedDeadline(std::uint64_t now);

    // ---- Auto-recover saves (AutoRecover.cpp) ----

    void initAutoRecover();
    bool isAutoRecoverDue();
    // Starts a save on a thread of its own when one is due and none runs.
    void scheduleAutoRecover();
    // Takes the call lock and asks the engine to save; failures are logged.
    void saveAutoRecoverNow();
    std::int64_t autoRecoverInterval() const { return autoRecoverInterval_; }

    // ---- Access for the router and the session functions ----

    const std::string& cookieName() const { return cookieName_; }
    const std::string& sessionKey() const { return sessionKey_; }
    const std::string& sessionIdText() const { return sessionIdText_; }
    // Whether the session's key goes with this id: its first id, or the one of its last
    // re-attachment (a window that re-attached, and one still working under the first id).
    // Read and written under the session table's lock only.
    bool hasId(const std::string& id) const { return id == sessionIdText_ || id == reattachedId_; }
    void setReattachedId(const std::string& id) { reattachedId_ = id; }
    const std::string& clientAddress() const { return clientAddress_; }
    // process temporary folder / key
    const std::string& sessionFolder() const { return sessionFolder_; }
    std::string sessionLanguage() const;
    void setSessionLanguage(const std::string& languageList);
    // The incarnation the browser must name; changed under the call lock.
    std::uint32_t incarnation() const { return incarnation_; }
    // Refuses a request of another incarnation than the current one (an older page's, or one
    // that waited while the session was reset) as a second window's: 404 "Second Window " with
    // "Zul-Reset" on the answer, and logged with why.
    [[noreturn]] void refuseIncarnation(std::uint32_t asked, const std::string& why,
                                        dlib::outgoing_things& answer) const;
    // The engine; use it under the call lock (the exchanges themselves are serialised anyway).
    ProxyApiImpl& engine() { return *engine_; }
    // Waits for the call lock, which the session's engine operations run under.
    [[nodiscard]] CallSequence::Hold holdCalls() { return calls_.hold(); }
    // Waits for the call lock in the bounded line of the session's waiting calls (WaitingTurn.h),
    // in the admission's client's share, giving its answer's place back while it waits; throws
    // HttpExceptImpl 503 when the session or the client address has no room for it, or no room
    // for its answer when its turn comes.
    [[nodiscard]] CallSequence::Hold holdCallsInTurn(CallAdmission& admission);
    // The same for a request of that incarnation (get_session's belongsTo): one whose session was
    // reset while it waited does not run, and is refused as refuseIncarnation refuses it.
    [[nodiscard]] CallSequence::Hold holdCallsInTurn(CallAdmission& admission, std::uint32_t incarnation,
                                                     dlib::outgoing_things& answer);
    // Wakes the calls waiting for the call lock, or parked, to see whether their client has gone.
    void wakeCallWaiters() { calls_.wakeWaiters(); }
    // The call lock when it is free now (owns() tells).
    [[nodiscard]] CallSequence::Hold tryHoldCalls() { return calls_.tryHold(); }
    // How many calls wait for their turn (WaitingTurn.h).
    std::atomic<std::size_t>& waitingCalls() { return waitingCalls_; }
    // Ends the engine at once, whatever it is doing (killSession).
    void endEngine() noexcept { engine_->endEngine(); }
    // The session's place among the sessions of its client address; given back with the session.
    void keepSeat(Access::ClientShare seat) { seat_ = std::move(seat); }
    // The number of the sequenced call due next and how many wait their turn (each takes the call lock).
    std::uint32_t expectedSequence() { return calls_.expected(); }
    std::size_t parkedCallCount() { return calls_.parkedCount(); }
    // Queued answers, their handle and the parked keep-alive polls.
    ReplyQueue& replies() { return replies_; }
    Background::Slot& backgroundSlot() { return backgroundSlot_; }
    // After an engine failure: when the engine is gone for good (it stopped answering and was
    // killed, or it ended), the session leaves the table and is closed for its parked requests.
    // `why` (the engine failure's message) is logged and answers the session's later requests.
    void abortIfEngineLost(const std::string& why = {});
    std::uint32_t keepAliveInterval() const { return replies_.keepAliveInterval(); }
    std::uint64_t deadline() const { return deadline_; }
    std::uint32_t missedCount() const { return missedCount_; }
    // Set by closeSession: parked and later polls and calls end with their abort errors.
    bool isClosed() const { return closed_; }
    // Calls onEnd when the session ends (closeSession, or its engine is lost), at once when it has
    // ended already, unless the watch has gone before. onEnd runs on the thread that ends the
    // session and must only tell its request to stop (shut its connection down).
    [[nodiscard]] EndWatchers::Watch watchEnd(std::function<void()> onEnd)
    {
        return endWatchers_.Add(std::move(onEnd));
    }

private:
    friend std::uint32_t resetSession(Session& session, const std::string& idText,
                                      dlib::outgoing_things& answer, const std::string& languageList,
                                      CallAdmission& admission);
    friend void closeSession(const std::shared_ptr<Session>& session);

    std::string cookieName_;
    std::string sessionKey_;
    std::string sessionIdText_;
    std::string reattachedId_;
    std::string clientAddress_;
    std::string sessionFolder_;
    std::unique_ptr<ProxyApiImpl> engine_;

    Background::Slot backgroundSlot_;

    CallSequence calls_;
    std::atomic<std::size_t> waitingCalls_{0};
    ReplyQueue replies_;
    Access::ClientShare seat_;

    mutable std::mutex languageLock_;
    std::string sessionLanguage_;

    std::mutex autoRecoverLock_;
    std::future<void> autoRecoverThread_;

    // Read and written from several threads without a common lock.
    std::atomic<std::uint32_t> missedCount_{0};
    std::atomic<std::uint64_t> deadline_;
    std::atomic<std::uint64_t> lastAutoRecoverSave_{0};
    std::atomic<std::int64_t> autoRecoverInterval_{0}; // microseconds, 0 = off
    std::atomic<bool> closed_{false};
    std::atomic<std::uint32_t> incarnation_{1};
    EndWatchers endWatchers_;
};

// Runs the sequenced calls of a session in "SequenceNo" order, each in the numbering of the
// incarnation it was sent for. Created on the stack of an "api" request; returns holding the call
// lock with one of: the call is due (both flags false), the call must be answered with "Zul-Reset"
// (reset: its incarnation ended before it had its turn, so it never runs and moves nothing of the
// new numbering), or it is a duplicate of a call that ran and gets an empty answer (skip). Throws
// HttpExceptImpl 409 "Request #n in session s was not run, and its turn has passed. Please reload
// the page." for a number that did not run and never will (given up after its waits, dropped when
// its client went, passed over while it was missing, or older than the numbers remembered), 400
// "Aborting request #n in session s." when the session closes or a duplicate replaces the parked
// call, and 400 "Bad Request" for a number more than kMaxSequenceAhead ahead. The destructor of a
// call that ran moves the sequence on and releases the call lock.
//
// A call that must wait (for the call lock, or parked until its number is due) takes a waiting
// place of the client's (WaitingTurn: 503 when there is none) and is watched for its client's
// hang-up meanwhile; one whose turn is there at once takes none. A due call that waited takes its
// answer's place back before it runs: without room it is refused (503) and its number stays due.
//
// A parked call waits Environment().sequencerWait at a time. At the end of a wait in which nothing
// moved the sequence, the lowest number waiting (parked, or on its way to the call lock) moves the
// sequence on past the numbers missing before it and runs; any other waits once more, and is given
// up at the end of a second such wait. A wait is in vain when the number expected is the same at
// its end, once the call has retaken the lock, as at its start.
class Session::AutoSequencer
{
public:
    // incarnation: the one the call belongs to (get_session's belongsTo); admission: the
    // request's, in whose client's share a wait takes its waiting place.
    AutoSequencer(std::shared_ptr<Session> session, std::uint32_t number, std::uint32_t incarnation,
                  bool& reset, bool& skip, CallAdmission& admission);
    ~AutoSequencer();
    AutoSequencer(const AutoSequencer&) = delete;
    AutoSequencer& operator=(const AutoSequencer&) = delete;

    // The call lock this sequencer holds, for the call it lets run.
    const CallSequence::Hold& calls() const { return calls_; }

private:
    void decide(bool& reset, bool& skip);
    void park(bool& reset, bool& skip);
    // The number's turn has passed: a duplicate of a call that ran is skipped, any other refused.
    void passed(bool& skip);
    // Whether this call is the lowest number waiting, parked or on its way to the call lock.
    bool lowestWaiting();
    // Whether the incarnation the call belongs to has ended (logged at debug level 2).
    bool ended() const;
    // Before the call first waits: takes its waiting place and watches its connection.
    void beginWaiting();

    // For requests that are not watched for hang-ups.
    static inline const std::atomic<bool> kStaysConnected{false};

    std::shared_ptr<Session> session_;
    std::uint32_t number_;
    std::uint32_t incarnation_;
    CallAdmission& admission_;
    std::unique_ptr<WaitingTurn> turn_;
    const std::atomic<bool>* clientGone_ = &kStaysConnected;
    CallSequence::Hold calls_;
    bool runs_ = false; // the call is let run: its number is done when it ends
};

} // namespace TealProxy::HttpServer
