// Turns the termination signals (SIGTERM from the service manager, SIGINT from a terminal) into
// calls on a thread of our own, where ordinary code may run. One instance at a time per process.
#pragma once

#include <csignal>
#include <functional>
#include <thread>

namespace Platform::Service {

class ControlSignals
{
public:
    using Handler = std::function<void(int signalNumber)>;

    // Installs the signal handlers and starts the thread; std::system_error on failure, also when
    // another instance is active.
    explicit ControlSignals(Handler handler);
    // Restores the previous handlers and ends the thread (a call in progress is waited for).
    ~ControlSignals();

    ControlSignals(const ControlSignals&) = delete;
    ControlSignals& operator=(const ControlSignals&) = delete;

private:
    void Run();

    Handler handler_;
    int readFd_ = -1;
    int writeFd_ = -1;
    struct sigaction oldTerm_
    {
    };
    struct sigaction oldInt_
    {
    };
    std::thread thread_;
};

} // namespace Platform::Service
