#include "WebServer/SessionWatchdog.h"

#include "WebServer/SessionClock.h"
#include "WebServer/SessionEnvironment.h"
#include "WebServer/SessionTable.h"
#include "base/log/ProgramLog.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace TealProxy::HttpServer {
namespace {

std::atomic<bool> watchdogRunning{false};

// The caller holds the table lock. Aborts the sessions that missed their fourth check and answers
// the nearest deadline of the others (kNoDeadline when none is watched).
std::uint64_t ScanSessions(SessionTable& table, std::uint64_t now)
{
    for (;;) {
        std::uint64_t next = kNoDeadline;
        bool aborted = false;
        for (auto entry = table.sessions.begin(); entry != table.sessions.end(); ++entry) {
            Session& session = *entry->second;
            if (session.deadline() == kNoDeadline) {
                continue;
            }
            if (session.missedDeadline(now)) {
                const std::shared_ptr<Session> victim = entry->second;
                victim->saveAutoRecoverNow();
                ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() + "Aborting session " +
                                         victim->sessionIdText());
                table.sessions.erase(entry);
                closeSession(victim);
                aborted = true;
                break; // the scan starts again from the first session
            }
            next = std::min<std::uint64_t>(next, session.deadline());
        }
        if (!aborted) {
            return next;
        }
    }
}

} // namespace

void sessionWatchdog(bool run)
{
    if (watchdogRunning.exchange(run) == run) {
        return;
    }
    SessionTable& table = Sessions();
    if (!run) {
        // Under the lock, so the running watchdog cannot miss the signal between its test and its wait.
        std::lock_guard lock(table.tableLock);
        table.watchdogSignal.notify_all();
        return;
    }
    std::unique_lock lock(table.tableLock);
    while (watchdogRunning) {
        const std::uint64_t now = tickClock();
        std::uint64_t next = ScanSessions(table, now);
        if (next == kNoDeadline) {
            next = now + static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                        Environment().watchdogIdleWait)
                                                        .count());
        }
        if (now < next) {
            table.watchdogSignal.wait_for(lock, std::chrono::milliseconds((next - now + 999) / 1000));
        }
    }
    for (const auto& entry : table.sessions) {
        closeSession(entry.second);
    }
}

} // namespace TealProxy::HttpServer
