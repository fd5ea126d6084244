/*
 * Checks session values from a browser using only ASCII tests, independent of locale, and parses
 * decimal counters into 32 bits.
 */
#include "WebServer/Sessions/SessionInput.h"

#include <algorithm>
#include <limits>

namespace TealProxy::HttpServer {
namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsAsciiAlnum(char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool AllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

} // namespace

bool IsValidSessionKey(const std::string& key)
{
    return key.size() == kSessionKeyLength && std::all_of(key.begin(), key.end(), IsAsciiAlnum);
}

bool IsValidSessionId(const std::string& id)
{
    // Nine digits at most, so every valid id fits 32 bits; the largest is 999999999.
    return id.size() <= 9 && AllDigits(id);
}

std::optional<std::uint32_t> ParseUnsigned32(const std::string& text)
{
    // Ten digits at most keeps stoull from overflowing, and AllDigits shuts out the signs and
    // blanks stoull would accept. For example, "4294967296" passes this check but fails the next
    // one.
    if (text.size() > 10 || !AllDigits(text)) {
        return std::nullopt;
    }
    const std::uint64_t value = std::stoull(text);
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> ParseClampedUnsigned32(const std::string& text)
{
    if (!AllDigits(text)) {
        return std::nullopt;
    }
    // Leading zeros are skipped, so a zero-padded number such as "0000000000042" still gives 42;
    // all zeros give 0.
    const auto firstSignificant = text.find_first_not_of('0');
    if (firstSignificant == std::string::npos) {
        return 0U;
    }
    // More than ten significant digits always exceed 32 bits, so they clamp without calling
    // stoull.
    if (text.size() - firstSignificant > 10) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    const std::uint64_t value = std::stoull(text.substr(firstSignificant));
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace TealProxy::HttpServer
