// Current date and time written in a message standard's own date pattern ("DDMMMYYYY",
// "YYYYMMDDhhmmssZ"), as used by the "DATE:" and "ZDATE:" default values.
#pragma once

#include <ctime>
#include <string>

namespace TealProxy {

// The pattern with its tokens replaced (each token once, at its first occurrence: YYYY, MMM, MM, DD,
// mm, hh, ss, Z) and formatted with strftime for the given instant, in UTC or local time. A text
// that strftime cannot produce within 512 bytes is logged to the system log and gives "".
std::string ConvertDatePattern(const std::string& pattern, bool utc, std::time_t now);

// The same for the current time.
std::string ConvertDatePattern(const std::string& pattern, bool utc);

} // namespace TealProxy
