// The queue of answers for a session's keep-alive polls and the polls parked until one is queued.
#include "WebServer/Sessions/ReplyQueue.h"

#include "WebServer/Common/ContentTypes.h"
#include "WebServer/Http/WebServer.h"
#include "base/log/ProgramLog.h"

#include <algorithm>
#include <stdexcept>

namespace TealProxy::HttpServer {
namespace {

void LogAt(int level, const std::string& context, const std::string& text)
{
    if (ProgramLog::DebugLevel() >= level) {
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(context) + text);
    }
}

} // namespace

ReplyQueue::~ReplyQueue()
{
    // Answers no poll took still hold bytes_ of the client's share, and they are handed back here.
    if (bounds_.memory != nullptr) {
        bounds_.memory->Give(bounds_.client, bytes_);
    }
}

bool ReplyQueue::admit(std::size_t size)
{
    // The min keeps the unsigned subtraction from wrapping: with bytes 1000 and bytes_ 900, a
    // 150-byte text is refused because only 100 remain.
    if (replies_.size() >= bounds_.count || size > bounds_.bytes - std::min(bytes_, bounds_.bytes)) {
        return false;
    }
    // The session's own queue alone may pass the address's share, never the bound in all.
    if (bounds_.memory != nullptr && !bounds_.memory->Take(bounds_.client, size, bytes_)) {
        return false;
    }
    bytes_ += size;
    return true;
}

bool ReplyQueue::hasRoom() const
{
    std::lock_guard lock(lock_);
    // One free byte counts as room, so a later admit of a longer text may still be refused.
    return replies_.size() < bounds_.count && bytes_ < bounds_.bytes;
}

std::string ReplyQueue::handle() const
{
    std::lock_guard lock(lock_);
    return handle_;
}

void ReplyQueue::setHandle(const std::string& handle)
{
    std::lock_guard lock(lock_);
    handle_ = handle;
}

std::string ReplyQueue::cancel(const std::optional<std::string>& handle)
{
    std::lock_guard lock(lock_);
    if (handle) {
        // Without a handle nothing is cancelled, and the call only reports the current handle.
        cancelledHandle_ = *handle;
    }
    return handle_;
}

bool ReplyQueue::queue(const QueuedReply& reply, const std::string& text, bool isNotification)
{
    std::lock_guard lock(lock_);
    // An answer with no handle to mark it is dropped, yet true is returned.
    if (handle_.empty()) {
        LogAt(2, logContext_, "notifyHandle == ''");
        return true;
    }
    if (handle_ == cancelledHandle_) {
        LogAt(2, logContext_, "canceled: " + handle_);
        LogAt(3, logContext_, "answer: " + text);
        return false;
    }
    QueuedReply queued = reply;
    queued.headers[isNotification ? "Zul-Notify" : "Zul-Handle"] = handle_;
    if (admit(text.size())) {
        queued.body = text;
        queued.counted = text.size();
    } else if (isNotification) {
        LogAt(2, logContext_, "no room for a notification: " + handle_);
        return false;
    } else {
        // The browser still learns how the call ended; the one background call a session runs
        // at a time leaves at most this one answer beyond the count.
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(logContext_) +
                                 "no room for the answer of background call " + handle_ +
                                 ": it was dropped and its handle answered as failed");
        // This failure text goes in without admit: bytes_ does not grow, and the queue may pass
        // its count by this answer.
        queued.status = 500;
        queued.headers["Content-Type"] = ContentTypeText;
        queued.body = kAnswerDroppedText;
    }
    replies_.push_back(std::move(queued));
    LogAt(2, logContext_, "notify: " + handle_);
    LogAt(3, logContext_, "answer: " + text);
    // Every parked poll is woken as kAnswerQueued; the first to get the lock takes the answer, and
    // the rest find the queue empty and park again.
    wakePolls(ParkedRequest::kAnswerQueued);
    return true;
}

bool ReplyQueue::progress(const std::string& text)
{
    QueuedReply reply;
    reply.headers["Content-Type"] = ContentTypeJson;
    return queue(reply, text, true);
}

void ReplyQueue::pushNotification(const std::string& text)
{
    QueuedReply reply;
    reply.headers["Content-Type"] = ContentTypeJson;
    reply.headers["Zul-Notify"] = "error";
    reply.body = text;
    std::lock_guard lock(lock_);
    // Unlike a result, a notice beyond the bounds has no fallback: it is logged at level 1 and
    // lost.
    if (!admit(text.size())) {
        LogAt(1, logContext_, "no room for a notice: " + text);
        return;
    }
    reply.counted = reply.body.size();
    replies_.push_back(std::move(reply));
    wakePolls(ParkedRequest::kAnswerQueued);
}

bool ReplyQueue::applyPollSettings(std::optional<std::uint32_t> timer, std::optional<std::uint32_t> limit)
{
    std::lock_guard lock(lock_);
    // Once both are zero, for example after limit 0 with a timer of 3 (3 >> 2 is 0), every later
    // call returns false.
    if (keepAliveInterval_ == 0 && keepAliveLimit_ == 0) {
        return false;
    }
    if (timer) {
        // A quarter of the timer: 60000 ms gives an interval of 15000 ms.
        keepAliveInterval_ = *timer >> 2;
    }
    if (limit) {
        // Each parked poll holds a connection: a huge limit must not let one session take them all.
        keepAliveLimit_ = std::min(*limit, kMaxKeepAlivePolls);
    }
    return true;
}

ReplyQueue::PollEnd ReplyQueue::poll(std::ostream& out, dlib::outgoing_things& answer,
                                     const std::function<void()>& afterWake,
                                     const std::shared_ptr<ParkedRequest>& parked, const PollRoom& room)
{
    std::unique_lock lock(lock_);
    // A queued answer goes out at once, without asking room.toWait or room.toAnswer.
    if (!replies_.empty()) {
        deliver(out, answer);
        return PollEnd::kAnswered;
    }
    // This is checked after the queue, so answers queued before close are still handed out.
    if (closed_) {
        return PollEnd::kAborted;
    }
    if (room.toWait && !room.toWait()) {
        return PollEnd::kNoRoomToWait;
    }

    const std::shared_ptr<ParkedRequest>& poll = parked;
    polls_.push_back(poll);
    // Polls beyond the limit are told to recheck, oldest first. With limit 1 the earlier poll ends
    // kEmpty. With limit 0 this poll evicts itself and returns kEmpty at once.
    while (keepAliveLimit_ < polls_.size()) {
        const std::shared_ptr<ParkedRequest> oldest = polls_.front();
        polls_.pop_front();
        oldest->state = ParkedRequest::kRecheck;
        oldest->signal();
    }

    const auto unlist = [this, &poll] {
        polls_.erase(std::remove(polls_.begin(), polls_.end(), poll), polls_.end());
    };
    // The poll leaves the set however this ends (the lock is held again by then: see Relock).
    struct Unlist
    {
        const decltype(unlist)& run;
        ~Unlist() { run(); }
    } unlistOnExit{unlist};

    // This stays kEmpty unless this poll delivered an answer or was refused room for one.
    PollEnd end = PollEnd::kEmpty;
    for (;;) {
        // A reset or a close is answered even when the poll was already taken out of the set.
        if (poll->state == ParkedRequest::kAborted) {
            return PollEnd::kAborted;
        }
        if (poll->state == ParkedRequest::kReset) {
            return PollEnd::kReset;
        }
        // Out of the set, whether pushed out by a newer poll or unlisted below: the poll ends with
        // what it has.
        if (std::find(polls_.begin(), polls_.end(), poll) == polls_.end()) {
            return end;
        }
        switch (poll->state) {
        case ParkedRequest::kWaiting: {
            // wait gives up the lock while blocked and returns holding it, with the signal flag
            // consumed.
            poll->wait(lock);
            lock.unlock();
            struct Relock
            {
                std::unique_lock<std::mutex>& lock;
                ~Relock() { lock.lock(); }
            } relock{lock};
            // Relock takes the lock back even if afterWake throws, so Unlist's destructor still
            // runs under it.
            afterWake();
            break;
        }
        case ParkedRequest::kRecheck:
            // The poll is still listed but told to recheck, as endPoll does; it leaves the set so
            // the next round returns.
            unlist();
            break;
        case ParkedRequest::kAnswerQueued:
            if (replies_.empty()) {
                poll->state = ParkedRequest::kWaiting;
            } else if (room.toAnswer && !room.toAnswer()) {
                end = PollEnd::kNoRoomToAnswer; // the answer stays for the next poll
                // kRecheck makes the next round unlist the poll and return end.
                poll->state = ParkedRequest::kRecheck;
            } else {
                deliver(out, answer);
                end = PollEnd::kAnswered;
                poll->state = ParkedRequest::kRecheck;
            }
            break;
        default:
            throw std::runtime_error("Should Never occur");
        }
    }
}

void ReplyQueue::endPoll(ParkedRequest& parked)
{
    std::lock_guard lock(lock_);
    // A reset, abort or recheck that is already set is kept. If this runs before the poll parks,
    // kRecheck makes poll unlist itself and return kEmpty, unless an answer is already queued.
    if (parked.state == ParkedRequest::kWaiting || parked.state == ParkedRequest::kAnswerQueued) {
        parked.state = ParkedRequest::kRecheck;
        parked.signal();
    }
}

void ReplyQueue::resetPolls()
{
    std::lock_guard lock(lock_);
    wakePolls(ParkedRequest::kReset);
    // The set is emptied after the wake; the woken polls still end kReset because they check their
    // state before the set.
    polls_.clear();
}

void ReplyQueue::close()
{
    std::lock_guard lock(lock_);
    // closed_ stays set, so every later poll that finds the queue empty ends kAborted.
    closed_ = true;
    wakePolls(ParkedRequest::kAborted);
    polls_.clear();
}

std::size_t ReplyQueue::pollCount() const
{
    std::lock_guard lock(lock_);
    return polls_.size();
}

std::size_t ReplyQueue::size() const
{
    std::lock_guard lock(lock_);
    return replies_.size();
}

void ReplyQueue::deliver(std::ostream& out, dlib::outgoing_things& answer)
{
    QueuedReply& reply = replies_.front();
    for (const auto& [name, value] : reply.cookies) {
        answer.cookies[name] = value;
    }
    for (const auto& [name, value] : reply.headers) {
        answer.headers[name] = value;
    }
    answer.http_return = reply.status;
    WriteBody(out, std::move(reply.body)); // the answer's memory is counted as the request's from now
    // This uses counted rather than the body's size, because the body has been moved out and may
    // never have been admitted.
    bytes_ -= reply.counted;
    if (bounds_.memory != nullptr) {
        bounds_.memory->Give(bounds_.client, reply.counted);
    }
    replies_.pop_front();
}

void ReplyQueue::wakePolls(int state)
{
    for (const auto& poll : polls_) {
        // A later wake overwrites an earlier state: a reset after an answer leaves kReset.
        poll->state = state;
        poll->signal();
    }
}

} // namespace TealProxy::HttpServer
