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

// The sessions (oldest first) and the mutex that guards them; nothing else is locked while it is held.
struct Remembered
{
    std::mutex mutex;
    std::deque<EndedSession> ended;
};

// Never destroyed: a background call whose engine ends while the process ends still remembers its
// session after static objects are gone.
Remembered& TheRemembered()
{
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): never freed, on purpose
    static Remembered* remembered = new Remembered();
    return *remembered;
}

} // namespace

void RememberEndedSession(const std::string& key, std::vector<std::string> ids, std::string text)
{
    Remembered& remembered = TheRemembered();
    const std::lock_guard lock(remembered.mutex);
    std::deque<EndedSession>& ended = remembered.ended;
    if (ended.size() == kRememberedEndedSessions) {
        ended.pop_front();
    }
    ended.push_back({key, std::move(ids), std::move(text)});
}

std::optional<std::string> EndedSessionText(const std::string& key, const std::string& id)
{
    Remembered& remembered = TheRemembered();
    const std::lock_guard lock(remembered.mutex);
    const std::deque<EndedSession>& ended = remembered.ended;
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
