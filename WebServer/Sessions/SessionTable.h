// The process's table of browser sessions, keyed by session key, and the ends of a session: reset
// (a new incarnation), close (parked requests end), kill (removed and closed), and the close of all
// sessions at shutdown.
#pragma once

#include "WebServer/Sessions/Session.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace TealProxy::HttpServer {

// Every connection thread and the session watchdog use it, through tableLock.
struct SessionTable
{
    // Guards sessions, starting and sessionCounter, and nothing else: no other lock is taken under it and
    // nothing waits on an engine while it is held.
    std::mutex tableLock;
    // Wakes the session watchdog; bound to tableLock.
    std::condition_variable watchdogSignal;
    // When the waiting watchdog wakes next on its own (tickClock microseconds). A session whose new
    // deadline comes later needs no wake-up call, so an API call costs the watchdog nothing.
    std::atomic<std::uint64_t> watchdogWakes{0};
    std::map<std::string, std::shared_ptr<Session>> sessions;
    // Keys whose session is starting (its engine starting and shaking hands, with no table lock
    // held): no other start draws them, and no browser can re-attach them yet.
    std::set<std::string> starting;
    // The last session id handed out.
    unsigned sessionCounter = 0;
};

SessionTable& Sessions();

// The number of Session objects alive in the process (in the table or still held by a request).
int LiveSessionCount();

// Starts a new incarnation: sequencing starts afresh at 1, the
// engine learns "@sessionId" (when idText is not empty) and "@incarnation", the answer gets
// "Zul-SessionId" and "Zul-IncarnationNo", a non-empty language list replaces the session's, and
// parked polls and calls end with the reset answer. It waits for the session's running call as a
// call does: with the request's admission, in the bounded line of waiting calls
// (Session::holdCallsInTurn: a waiting place only when it must wait, 503 without room). Answers
// the new incarnation.
std::uint32_t resetSession(Session& session, const std::string& idText, dlib::outgoing_things& answer,
                           const std::string& languageList, CallAdmission& admission);

// Parked polls answer 400 "Session Aborted", parked calls 400 "Aborting request ..."; later polls
// and sequenced calls of the session do the same. The session stays where it is.
void closeSession(const std::shared_ptr<Session>& session);

// Removes the session from the table and closes it. The caller has asked the engine to delete
// its auto-recover file (under the call lock) before, as "killSession" does.
void killSession(const std::shared_ptr<Session>& session);

// Closes every session of the table; the table keeps them.
void closeAllSessions();

} // namespace TealProxy::HttpServer
