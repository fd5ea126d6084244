// Outside text (arguments, option values, request parts) in a form fit for one log line: cut to a
// few KB and with its control characters escaped, so that one request can neither flood the log
// nor forge a line of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ProgramLog {

// The most bytes of an outside text a log line shows.
inline constexpr std::size_t kMaxLoggedText = 4096;

// The first kMaxLoggedText bytes of text with every byte below 0x20 and 0x7f written as "\n",
// "\r", "\t" or "\xNN" and "\" as "\\"; a longer text ends in "... (<n> bytes)".
std::string LoggedText(std::string_view text);

} // namespace ProgramLog
