// Test help for the EINTR contract: waits until a thread sits blocked in a given system call, then
// interrupts it with a signal whose handler does not ask for the call to be restarted, so the call
// fails with EINTR and the code under test must try again.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace PlatformTest {

class InterruptingSignal
{
public:
    InterruptingSignal()
    {
        struct sigaction action = {};
        action.sa_handler = [](int) { Deliveries().fetch_add(1); };
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: a blocked read or write fails with EINTR
        ::sigaction(SIGUSR1, &action, &previous_);
    }
    ~InterruptingSignal() { ::sigaction(SIGUSR1, &previous_, nullptr); }
    InterruptingSignal(const InterruptingSignal&) = delete;
    InterruptingSignal& operator=(const InterruptingSignal&) = delete;

    // Waits until the thread is blocked in the system call (SYS_read, SYS_write), sends the signal
    // and waits until the handler ran. False when that did not happen within ten seconds.
    static bool Interrupt(pid_t thread, long call)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const std::string blocked = std::to_string(call) + " ";
        const std::string file = "/proc/self/task/" + std::to_string(thread) + "/syscall";
        for (;;) {
            std::ifstream in(file);
            std::string state;
            std::getline(in, state);
            if (state.rfind(blocked, 0) == 0) {
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const int before = Deliveries().load();
        ::syscall(SYS_tgkill, ::getpid(), thread, SIGUSR1);
        while (Deliveries().load() == before) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    static std::atomic<int>& Deliveries()
    {
        static std::atomic<int> count{0};
        return count;
    }

    struct sigaction previous_ = {};
};

} // namespace PlatformTest
