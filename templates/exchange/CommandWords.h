// Splitting a configured command line into the argument vector of the program it runs. No shell
// takes part: blanks and tabs separate words, "..." and '...' group, and inside "..." only \" and
// \\ are escapes. $, globs, ~ and redirections mean nothing here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace TealProxy::Exchange {

std::vector<std::string> SplitCommandLine(std::string_view line);

} // namespace TealProxy::Exchange
