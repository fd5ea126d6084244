#include "WebServer/Sessions/EndedSessions.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace TealProxy::HttpServer {
namespace {

struct EndedSession
{
    std::string key;
    std::vector<std::string> ids;
    std::string text;
};

// `mutex` guards the sessions (oldest first); nothing else is locked while it is held.
std::mutex mutex;
std::deque<EndedSession>& Ended()
{
    static std::deque<EndedSession> ended;
    return ended;
}

} // namespace

void RememberEndedSession(const std::string& key, std::vector<std::string> ids, std::string text)
{
    const std::lock_guard lock(mutex);
    std::deque<EndedSession>& ended = Ended();
    if (ended.size() == kRememberedEndedSessions) {
        ended.pop_front();
    }
    ended.push_back({key, std::move(ids), std::move(text)});
}

std::optional<std::string> EndedSessionText(const std::string& key, const std::string& id)
{
    const std::lock_guard lock(mutex);
    const std::deque<EndedSession>& ended = Ended();
    const auto found = std::find_if(ended.rbegin(), ended.rend(), [&](const EndedSession& session) {
        return session.key == key &&
               std::find(session.ids.begin(), session.ids.end(), id) != session.ids.end();
    });
    if (found == ended.rend()) {
        return std::nullopt;
    }
    return found->text;
}

} // namespace TealProxy::HttpServer
