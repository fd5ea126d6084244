// Background API calls: a call that carries a handle runs on a thread of its own and queues its
// answer for the session's keep-alive polls. Each session runs at most one background call at a
// time, and its other API calls first wait until it has ended; sessions never wait for each other.
#pragma once

#include "WebServer/Http/RequestReading.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace TealProxy::HttpServer {

class Session;

namespace Background {

// The background slot of one session.
class Slot
{
public:
    // Waits until the session's background call (if any) has ended.
    void waitIdle();
    // Whether no background call runs now.
    bool idle();
    // Waits until the slot is free, then takes it.
    void acquire();
    // Frees the slot and wakes its waiters.
    void release();

private:
    // Guards running_: the session's request threads and its background call's thread take it,
    // and nothing else is locked while it is held.
    std::mutex lock_;
    std::condition_variable signal_;
    bool running_ = false;
};

// Waits until the session's slot is free, then starts the call on a thread of its own, which
// holds a share of the session until the call has ended (killing the session meanwhile cannot
// pull the session or its engine away under it), and the memory of its arguments (`memory`, in
// the client's share) as long as it keeps them. Throws HttpExceptImpl 503 (kAnswersWaitingText)
// when the session's queue of answers for its polls has no room (ReplyQueue::hasRoom).
void startCall(std::shared_ptr<Session> session, std::string handle, std::string function,
               std::string arguments, BodyReservation memory);

} // namespace Background

// Waits until no background call of any session is left (tests and shutdown).
void reapBackground();

} // namespace TealProxy::HttpServer
