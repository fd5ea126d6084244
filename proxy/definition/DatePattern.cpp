/*
 * Turns a date pattern into a strftime format and formats one instant with it. The instant is
 * broken down once, in UTC or local time, and that also gives the zone letter. Tokens are then
 * rewritten in a fixed order into strftime directives or literal text, and strftime writes the
 * result into a fixed buffer.
 */
#include "proxy/definition/DatePattern.h"

#include "base/log/SystemLog.h"
#include "base/log/TimeStamp.h"

#include <array>
#include <string_view>

using SystemLog::syslog_printf;

namespace TealProxy {

namespace {

constexpr std::size_t kBufferSize = 512;

void ReplaceFirst(std::string& text, std::string_view token, const std::string& replacement)
{
    std::size_t at = text.find(token);
    if (at != std::string::npos) {
        text.replace(at, token.size(), replacement);
    }
}

std::string MonthName(const std::tm& time)
{
    static constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // A month index outside 0 to 11 gives "", so the MMM token then disappears.
    return time.tm_mon >= 0 && time.tm_mon < 12 ? kMonths[static_cast<std::size_t>(time.tm_mon)] : "";
}

} // namespace

std::string ConvertDatePattern(const std::string& pattern, bool utc, std::time_t now)
{
    // Thread-safe conversion of the instant, instead of switching the process-wide time facility.
    std::tm time{};
    if (utc) {
        gmtime_r(&now, &time);
    } else {
        localtime_r(&now, &time);
    }
    // Local time takes its letter from the broken-down offset, so the letter matches the instant
    // being formatted.
    char zone = utc ? 'Z' : TimeStamp::zone_letter_for_offset(time.tm_gmtoff);

    std::string format = pattern;
    ReplaceFirst(format, "YYYY", "%Y");
    // MMM is replaced before MM; otherwise MM would take two of its three letters and leave one
    // "M" behind.
    ReplaceFirst(format, "MMM", MonthName(time));
    ReplaceFirst(format, "MM", "%m");
    ReplaceFirst(format, "DD", "%d");
    ReplaceFirst(format, "mm", "%M");
    ReplaceFirst(format, "hh", "%H");
    ReplaceFirst(format, "ss", "%S");
    // "YYYYMMDDhhmmssZ" in UTC becomes "%Y%m%d%H%M%SZ".
    ReplaceFirst(format, "Z", std::string(1, zone));

    std::array<char, kBufferSize> buffer{};
    std::size_t length = std::strftime(buffer.data(), buffer.size(), format.c_str(), &time);
    // strftime also answers 0 for an empty result, so an empty format gives "" without a log line.
    if (length == 0) {
        if (!format.empty()) {
            syslog_printf("Unable to format the time stamp with the pattern %s", pattern.c_str());
        }
        return {};
    }
    return std::string(buffer.data(), length);
}

std::string ConvertDatePattern(const std::string& pattern, bool utc)
{
    return ConvertDatePattern(pattern, utc, std::time(nullptr));
}

} // namespace TealProxy
