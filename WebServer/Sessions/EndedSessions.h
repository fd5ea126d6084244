// The sessions that ended because their engine did: a browser's next request for one learns what
// happened (its engine ended or stopped answering, and the document is to be reopened) instead of
// the answer for a session that timed out. A bounded memory: the oldest are forgotten first, and
// a forgotten session is answered as any unknown one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace TealProxy::HttpServer {

// How many ended sessions are remembered.
inline constexpr std::size_t kRememberedEndedSessions = 256;

// Remembers the session of that key, known under those ids, with the text its requests answer.
// Any thread.
void RememberEndedSession(const std::string& key, std::vector<std::string> ids, std::string text);

// The text for a request naming that key and one of its ids; none when no such session ended so
// (or it was forgotten). Any thread.
std::optional<std::string> EndedSessionText(const std::string& key, const std::string& id);

} // namespace TealProxy::HttpServer
