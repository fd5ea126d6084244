// Time helpers of the system log unit.
#include "base/log/TimeStamp.h"

#include "base/log/SystemLog.h"

#include <array>
#include <atomic>

using SystemLog::syslog_printf;

namespace TimeStamp {

namespace {

// Any nonzero value means local time. Each call reads it afresh, so a change applies to the next
// current_time.
std::atomic<int> g_useLocalTime{0};

constexpr std::array<const char*, 12> kMonthNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

} // namespace

std::tm current_time()
{
    const std::time_t now = std::time(nullptr);
    std::tm result{};
    // tzset is called first so that a changed TZ is picked up before localtime_r.
    if (g_useLocalTime.load() != 0) {
        ::tzset();
        ::localtime_r(&now, &result);
    } else {
        ::gmtime_r(&now, &result);
    }
    return result;
}

int set_use_local_time(int flag)
{
    return g_useLocalTime.exchange(flag);
}

// Examples: +19800 (+5:30) gives 5, so 'E'. -18000 gives -5, so 'M' + 5 = 'R'. +36000 gives 10, so
// 'K'.
char zone_letter_for_offset(long secondsEast)
{
    const long hours = secondsEast / 3600; // truncated towards zero: +5:30 counts as +5
    if (hours == 0) {
        return 'Z';
    }
    if (hours > 0 && hours <= 9) {
        return static_cast<char>('A' + hours - 1);
    }
    if (hours >= 10) {
        return static_cast<char>('A' + hours); // 'J' is not a zone letter
    }
    return static_cast<char>('M' - hours);
}

char local_zone_letter()
{
    ::tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return zone_letter_for_offset(local.tm_gmtoff); // tm_gmtoff already includes daylight saving
}

char zone_letter()
{
    return g_useLocalTime.load() != 0 ? local_zone_letter() : 'Z';
}

std::string current_month_name()
{
    const std::tm now = current_time();
    const auto month = static_cast<std::size_t>(now.tm_mon);
    // An index outside 0..11 yields an empty string instead of reading past the table.
    return month < kMonthNames.size() ? kMonthNames[month] : "";
}

int timestamp(const char* format, char* buffer, std::size_t size)
{
    std::size_t written = 0;
    if (format != nullptr && buffer != nullptr && size > 0) {
        const std::tm now = current_time();
        written = std::strftime(buffer, size, format, &now);
    }
    // strftime returns 0 when the result does not fit or is empty. A null buffer, a null format or
    // a zero size take the same failure path and also log a line.
    if (written == 0) {
        syslog_printf("%s %s %d, %s: strftime() failed - returned %d", "time_stmp", "$Revision: 1.4 $", 96,
                      "timestamp()", 0);
        return TIMESTAMP_FAILED;
    }
    return 0;
}

} // namespace TimeStamp
