// Message table of the service events and their syslog writer.
#include "platform/service/EventLog.h"

#include <array>
#include <cstdio>
#include <syslog.h>
#include <utility>

namespace Platform::Service {
namespace {

struct EventMessage
{
    std::uint32_t id;
    const char* text;
};

// Looked up by exact id, first match; the declared size must equal the number of entries, since
// more fail to compile and fewer leave zero-filled entries.
constexpr std::array<EventMessage, 15> kMessages{{
    {0x40000001, "%1: service started"},
    {0x40000002, "%1: service installed"},
    {0x40000003, "%1: service stopped"},
    {0x40000004, "%1: service paused"},
    {0x40000005, "%1: service continued"},
    {0x40000009, "%1: system shutdown"},
    {0xC0000006, "The service manager could not be opened: %1"},
    {0xC0000007, "The service could not be opened: %1"},
    {0xC0000008, "The service could not be deleted: %1"},
    {0xC000000A, "The service could not be started: %1"},
    {0xC000000B, "The service could not be stopped: %1"},
    {0xC000000C, "The service could not be continued: %1"},
    {0xC000000D, "The service could not be paused: %1"},
    {0xC000000E, "Waiting for the service to reach state %2 failed: %1"},
    {0xC000000F, "The service status could not be queried: %1"},
}};

// Replaces %1..%9 by the inserts in one pass, so an insert's own "%n" stays as it is.
std::string Insert(const char* pattern, const std::vector<std::string>& inserts)
{
    std::string out;
    for (const char* p = pattern; *p != '\0'; ++p) {
        // When p[0] is '%', p[1] is at worst the terminator, so reading it stays inside the
        // string; a '%' before anything other than 1 to 9 is copied as it stands.
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
            std::size_t index = static_cast<std::size_t>(p[1] - '1');
            // A placeholder without an insert is dropped: "%2" with one insert gives nothing in
            // its place.
            if (index < inserts.size()) {
                out += inserts[index];
            }
            // Skips the digit so it is not copied after the insert.
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Information, and any value outside the enum, fall through to LOG_INFO.
int Priority(EventType type)
{
    switch (type) {
    case EventType::Error:
        return LOG_ERR;
    case EventType::Warning:
        return LOG_WARNING;
    case EventType::Information:
        break;
    }
    return LOG_INFO;
}

} // namespace

// Example: id 0x40000001 with insert "tealproxy" gives "tealproxy: service started (0x40000001)".
std::string EventText(std::uint32_t eventId, const std::vector<std::string>& inserts)
{
    std::string text;
    bool known = false;
    for (const EventMessage& message : kMessages) {
        if (message.id == eventId) {
            text = Insert(message.text, inserts);
            known = true;
            break;
        }
    }
    if (!known) {
        for (std::size_t i = 0; i < inserts.size(); ++i) {
            // An unknown id with inserts "a" and "b" gives "a, b (0x...)"; with no inserts only
            // the id part remains.
            text += (i > 0 ? ", " : "") + inserts[i];
        }
    }
    // "0x" plus eight hex digits and the terminator take 11 bytes, within the 16.
    char id[16];
    std::snprintf(id, sizeof id, "0x%08X", static_cast<unsigned>(eventId));
    return text + " (" + id + ")";
}

EventLogWriter::EventLogWriter(std::string ident) : ident_(std::move(ident)) {}

void EventLogWriter::SetIdent(std::string ident)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Report reads ident_ under the same lock, so a rename never changes the pointer handed to
    // openlog mid-report.
    ident_ = std::move(ident);
}

void EventLogWriter::Report(EventType type, std::uint32_t eventId, const std::vector<std::string>& inserts)
{
    // The text is built before the lock is taken, keeping the locked part to the syslog calls.
    const std::string text = EventText(eventId, inserts);
    // openlog keeps the ident pointer, so the connection is opened and closed under the lock
    // while ident_ cannot change.
    std::lock_guard<std::mutex> guard(lock_);
    ::openlog(ident_.c_str(), LOG_PID, LOG_DAEMON);
    ::syslog(Priority(type), "%s", text.c_str());
    ::closelog();
}

} // namespace Platform::Service
