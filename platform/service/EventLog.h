// The service's event log: events go to syslog under the service name, their texts come from the
// message table built into the program (there is no separate message file).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Platform::Service {

enum class EventType
{
    Error = 1,
    Warning = 2,
    Information = 4
};

// The event's text: the message of its id with %1, %2 ... replaced by the inserts, followed by
// " (0x<id>)". An id without a message gives its inserts joined by ", ".
std::string EventText(std::uint32_t eventId, const std::vector<std::string>& inserts);

// Any thread may call it: `lock_` guards `ident_` and one line's report, and nothing else is locked
// while it is held.
class EventLogWriter
{
public:
    // `ident` names the lines in syslog (the service name).
    explicit EventLogWriter(std::string ident);

    void SetIdent(std::string ident);

    // One syslog line; information and warnings at their level, errors as LOG_ERR.
    void Report(EventType type, std::uint32_t eventId, const std::vector<std::string>& inserts);

private:
    std::mutex lock_;
    std::string ident_;
};

} // namespace Platform::Service
