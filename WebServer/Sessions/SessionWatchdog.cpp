#include "WebServer/Sessions/SessionWatchdog.h"

#include "WebServer/Sessions/SessionClock.h"
#include "WebServer/Sessions/SessionEnvironment.h"
#include "WebServer/Sessions/SessionTable.h"
#include "base/log/ProgramLog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace TealProxy::HttpServer {
namespace {

std::atomic<bool> watchdogRunning{false};

// The caller holds the table lock. Takes the sessions that missed their fourth check out of the
// table into victims and answers the nearest deadline of the others (kNoDeadline when none is
// watched).
std::uint64_t ScanSessions(SessionTable& table, std::uint64_t now,
                           std::vector<std::shared_ptr<Session>>& victims)
{
    std::uint64_t next = kNoDeadline;
    for (auto entry = table.sessions.begin(); entry != table.sessions.end();) {
        Session& session = *entry->second;
        if (session.deadline() == kNoDeadline) {
            ++entry;
            continue;
        }
        if (session.missedDeadline(now)) {
            victims.push_back(entry->second);
            entry = table.sessions.erase(entry);
            continue;
        }
        next = std::min<std::uint64_t>(next, session.deadline());
        ++entry;
    }
    return next;
}

// Without the table lock: the final save waits on the session's engine.
void AbortSessions(std::vector<std::shared_ptr<Session>>& victims)
{
    for (const auto& victim : victims) {
        victim->saveAutoRecoverNow();
        // Four missed checks, one keep-alive interval (a quarter of the browser's period) apart.
        const std::uint64_t period = 4ULL * victim->keepAliveInterval();
        ProgramLog::WriteLogLine(
            ProgramLog::MakeLogPrefix() + "Aborting session " + victim->sessionIdText() +
            ": no call and no new keep-alive poll came within its keep-alive period of " +
            (period % 1000 == 0 ? std::to_string(period / 1000) + " s" : std::to_string(period) + " ms") +
            " (the browser has gone)");
        closeSession(victim);
    }
    victims.clear();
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
    std::vector<std::shared_ptr<Session>> victims;
    while (watchdogRunning) {
        const std::uint64_t now = tickClock();
        std::uint64_t next = ScanSessions(table, now, victims);
        if (!victims.empty()) {
            lock.unlock();
            AbortSessions(victims);
            lock.lock();
            continue;
        }
        if (next == kNoDeadline) {
            next = now + static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                        Environment().watchdogIdleWait)
                                                        .count());
        }
        if (now < next) {
            table.watchdogWakes = next;
            table.watchdogSignal.wait_for(lock, std::chrono::milliseconds((next - now + 999) / 1000));
        }
    }
    lock.unlock();
    closeAllSessions();
}

} // namespace TealProxy::HttpServer
