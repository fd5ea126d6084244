/*
 * Gives the text a number reads back as from VMF user data: its decimal digits, zero-padded on the
 * left up to the format's shortest length. NumberText formats a stored value; WrittenNumber
 * predicts how typed digits come back.
 */
#include "formsengine/core/VmfNumber.h"

#include <algorithm>

namespace Forms::Engine {

std::string NumberText(const Cat::Format& format, std::uint64_t value)
{
    std::string text = std::to_string(value);
    // Text longer than minLength is never cut. Example: 42 with minLength 4 gives "0042".
    if (static_cast<int>(text.size()) < format.minLength) {
        text.insert(0, static_cast<std::size_t>(format.minLength) - text.size(), '0');
    }
    return text;
}

std::optional<std::string> WrittenNumber(const Cat::Format& format, const std::string& value)
{
    if (format.vmfKind != 'N' || value.empty() ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // At least the last digit is kept, so "000" becomes "0" before padding. Example: "007" with
    // minLength 2 gives "7", then "07".
    std::string written = value.substr(std::min(value.find_first_not_of('0'), value.size() - 1));
    if (static_cast<int>(written.size()) < format.minLength) {
        written.insert(0, static_cast<std::size_t>(format.minLength) - written.size(), '0');
    }
    return written != value ? std::optional<std::string>(written) : std::nullopt;
}

} // namespace Forms::Engine
