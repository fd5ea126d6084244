// The base library's own log "teal.syslog": one prefixed line per call, appended under a
// cross-process lock, rotated into .001-.005 at 5000000 bytes. Never throws; its own problems go
// to standard error and to the return code.
#pragma once

#include "base/log/TimeStamp.h"

#include <cstdarg>
#include <cstdint>
#include <string>

namespace SystemLog {

constexpr int SYSLOG_OPEN_FAILED = -10203;
constexpr int SYSLOG_WRITE_FAILED = -10205;

constexpr std::uint64_t SYSLOG_MAX_SIZE = 5000000;
constexpr int SYSLOG_BACKUP_COUNT = 5;

// Formats one message (printf style) and appends it with the prefix
// "<yyyymmdd-hhmmss><zone> <pid:5>.<tid:-5> <uid>(<user>) (no moduleid) <counter> : ".
// A message longer than the buffers is cut; only its first line longer than 1024 characters is
// kept, cut to 1023. Returns 0, SYSLOG_OPEN_FAILED or SYSLOG_WRITE_FAILED.
// To log a finished text that may hold '%', pass it as syslog_printf("%s", text).
int syslog_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int syslog_vprintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The log file: "./teal.syslog" resolved against the current folder on first use (after the
// start-up change to the home folder), then fixed, so later folder changes do not move it.
std::string syslog_path();

// Fixes the log file to another path (made absolute now). For tests; start-up need not call it.
void syslog_set_path(const std::string& path);

// Where the messages go instead of the file once the program has chosen (null: the file again).
// The program sends them to its program log, so that no process writes "teal.syslog" into its
// current folder, which may be a folder browsers read. The sink gets the formatted message, cut as
// above, without the prefix, and must not call syslog_printf.
using SyslogSink = void (*)(const std::string& message);
void syslog_send_to(SyslogSink sink);

// The user id shown in the prefix (the real user id of the process).
long syslog_user_id();

} // namespace SystemLog
