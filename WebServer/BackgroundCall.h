// Background API calls: a call that carries a handle runs on a thread of its own and queues its
// answer for the session's keep-alive polls. At most one background call exists in the process,
// and every API call first waits until it has ended.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace TealProxy::HttpServer {

class Session;

namespace Background {

// One background call. Holds a share of its session until the call has ended, so that killing the
// session meanwhile cannot pull the session or its engine away under it.
class Thread
{
public:
    Thread(std::shared_ptr<Session> session, std::string handle, std::string function, std::string arguments);
    // Waits for the call's thread.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the call's thread.
    void start();
    // The caller holds the background lock.
    bool done() const { return done_; }

private:
    void thread();

    bool done_ = false;
    std::shared_ptr<Session> session_;
    std::string handle_;
    std::string function_;
    std::string arguments_;
    std::thread worker_;
};

// Waits until the running background call (if any) has ended and removes it. The caller holds lock.
void reapLocked(std::unique_lock<std::mutex>& lock);
// Waits until no background call is left, then starts this one. Returns once it runs.
void startCall(std::shared_ptr<Session> session, std::string handle, std::string function,
               std::string arguments);

} // namespace Background

// Waits until no background call is left in the process and removes the finished one.
void reapBackground();

} // namespace TealProxy::HttpServer
