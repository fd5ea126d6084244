// Current time as UTC or local time, military time-zone letters, month names and a checked
// strftime wrapper, used for date patterns and the system log prefix.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

namespace TimeStamp {

constexpr int TIMESTAMP_FAILED = -10402;

// Current time, local when the use-local-time flag is set, else UTC.
std::tm current_time();

// Sets the process-wide use-local-time flag (0 = UTC, the start value); returns the previous one.
int set_use_local_time(int flag);

// Military letter of the local UTC offset including daylight saving: 0 'Z', +1..+9 'A'..'I',
// +10..+12 'K'..'M', -1..-12 'N'..'Y'. Half hours are truncated (+5:30 gives 'E').
char local_zone_letter();

// Military letter for a UTC offset in seconds east (the pure rule behind local_zone_letter).
char zone_letter_for_offset(long secondsEast);

// local_zone_letter() when the use-local-time flag is set, else 'Z'.
char zone_letter();

// "JAN".."DEC" of current_time().
std::string current_month_name();

// strftime of current_time() into buffer; 0 on success. When strftime yields nothing, writes
// the failure line to the system log and returns TIMESTAMP_FAILED (-10402).
int timestamp(const char* format, char* buffer, std::size_t size);

} // namespace TimeStamp
