// The answers a session's keep-alive polls hand out: the queue of finished answers, the handle that
// marks them, the cancelled handle and the parked polls.
//
// lock_ guards every member but the keep-alive interval (atomic: the watchdog reads it unlocked).
// It is the last lock of a session: no method calls out of this class while holding it (a poll's
// wake-up hook runs with it released) but to the shares' counts (ClientShares, whose locks take
// nothing), so nothing but the program log's lock and those is ever taken under it, and it may be
// taken under any other lock of the session.
#pragma once

#include "WebServer/Access/ClientShares.h"
#include "WebServer/Sessions/ParkedRequest.h"
#include "WebServer/Sessions/QueuedReply.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <dlib/server/server_http.h>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

namespace TealProxy::HttpServer {

// The most keep-alive polls a session keeps parked at once, whatever limit the browser asks for.
inline constexpr std::uint32_t kMaxKeepAlivePolls = 4;

// What the answers queued for one session may hold until a poll takes them: how many, how many
// bytes of text, and the memory share of the client address they count in (none: not counted).
struct ReplyBounds
{
    std::size_t count = SIZE_MAX;
    std::size_t bytes = SIZE_MAX;
    Access::ClientShares* memory = nullptr;
    std::string client;
};

// What a poll holds of the shared pools: a waiting place while it is parked, the place of its
// answer once it takes one. Each hook is called with the queue's lock held and may only take a
// share (ClientShares); false when there is no room. Without hooks there is always room.
struct PollRoom
{
    // Before the poll parks; false: it does not park and ends kNoRoomToWait.
    std::function<bool()> toWait;
    // Before a parked poll takes a queued answer; false: it leaves the answer for the next poll
    // and ends kNoRoomToAnswer.
    std::function<bool()> toAnswer;
};

// The text of the 503 answer to a background call that finds the session's queue full (before it
// runs).
inline constexpr const char* kAnswersWaitingText =
    "Too many answers waiting for the browser. Please try again later.";
// The text of the failure (500) queued in place of a background call's answer that found no room,
// in memory or in the queue: the call has run, so the browser learns it ended, and is never asked
// to try again.
inline constexpr const char* kAnswerDroppedText =
    "The operation has run, but its answer found no room in memory and was dropped.";

class ReplyQueue
{
public:
    // How a poll ended: an answer was delivered, the poll ended empty (replaced by a newer one, or
    // polls are off), the session was reset, or it was closed; or it found no room (PollRoom).
    enum class PollEnd
    {
        kAnswered,
        kEmpty,
        kReset,
        kAborted,
        kNoRoomToWait,
        kNoRoomToAnswer,
    };

    // logContext names the session in log lines.
    explicit ReplyQueue(std::string logContext, ReplyBounds bounds = {})
        : logContext_(std::move(logContext)), bounds_(std::move(bounds))
    {
    }
    // Gives back the memory the answers still queued hold.
    ~ReplyQueue();
    ReplyQueue(const ReplyQueue&) = delete;
    ReplyQueue& operator=(const ReplyQueue&) = delete;

    // The handle that marks queued answers.
    std::string handle() const;
    void setHandle(const std::string& handle);
    // "cancel": answers marked with the handle (when given) are dropped from now on. Answers the
    // current handle.
    std::string cancel(const std::optional<std::string>& handle);

    // Stores an answer for the next poll, marked with the current handle ("Zul-Notify" for a
    // notification, else "Zul-Handle"). Dropped (true) without a handle; dropped (false) when the
    // handle was cancelled. Beyond the bounds a notification is dropped (false) and a result is
    // replaced by a failure (500) with kAnswerDroppedText, so the browser still learns its end.
    bool queue(const QueuedReply& reply, const std::string& text, bool isNotification);
    // An engine progress notification of the running call.
    bool progress(const std::string& text);
    // A sequencing notice ("Zul-Notify: error"); dropped beyond the bounds.
    void pushNotification(const std::string& text);
    // Whether another answer may be queued now (below the count and the bytes of the bounds).
    bool hasRoom() const;

    // A poll's "timer" (the browser's period in milliseconds) and "limit" (how many polls it keeps
    // open), either absent when not given or not a number. False, and nothing changed, when polls
    // are switched off (both zero).
    bool applyPollSettings(std::optional<std::uint32_t> timer, std::optional<std::uint32_t> limit);
    // Milliseconds between polls the browser promised (a quarter of its timer).
    std::uint32_t keepAliveInterval() const { return keepAliveInterval_; }

    // One keep-alive poll: delivers a queued answer into out and answer, or parks (as `parked`)
    // until one is queued, a newer poll replaces this one, endPoll ends it, or the session is reset
    // or closed. afterWake runs, with the lock released, each time the parked poll is woken; room
    // is asked before it parks and before a parked poll takes an answer.
    PollEnd poll(std::ostream& out, dlib::outgoing_things& answer, const std::function<void()>& afterWake,
                 const std::shared_ptr<ParkedRequest>& parked = std::make_shared<ParkedRequest>(),
                 const PollRoom& room = {});
    // The client of that poll has gone: it ends empty (before or while it is parked), and an answer
    // queued for it stays for the next poll.
    void endPoll(ParkedRequest& parked);
    // The session was reset: every parked poll ends with kReset.
    void resetPolls();
    // The session was closed: every parked poll ends, and every later one, with kAborted.
    void close();

    // Each takes the lock (for diagnostics and tests).
    std::size_t pollCount() const;
    std::size_t size() const;

private:
    void deliver(std::ostream& out, dlib::outgoing_things& answer); // caller holds lock_
    void wakePolls(int state);                                      // caller holds lock_
    // Counts a text of that size among the queued ones when it fits the bounds; the caller holds lock_.
    bool admit(std::size_t size);

    const std::string logContext_;
    const ReplyBounds bounds_;
    std::atomic<std::uint32_t> keepAliveInterval_{15000}; // milliseconds

    mutable std::mutex lock_;
    std::string handle_;
    std::string cancelledHandle_;
    std::uint32_t keepAliveLimit_ = 1;
    bool closed_ = false;
    std::deque<QueuedReply> replies_;
    std::size_t bytes_ = 0;                           // of the bodies in replies_
    std::list<std::shared_ptr<ParkedRequest>> polls_; // in arrival order
};

} // namespace TealProxy::HttpServer
