// What a write killed part way (kill -9, a power cut) leaves behind, and its removal: a hidden
// temporary beside its target (".<target name>.XXXXXX", see TemporaryFile::HiddenPrefixBeside) or
// a staging folder. Only what is plainly stale goes: a name the caller recognises as its own,
// owned by this user, and neither it nor (for a folder) anything directly in it written for
// kStaleAfter, far longer than any write of ours takes, so another process's write in progress is
// never touched. A sweep never stands in the way of the work that runs it: failures are ignored.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace Platform {

inline constexpr std::chrono::minutes kStaleAfter{10};

// Whether name is "." + target + "." + the six letters or digits of a temporary's suffix, for a
// target the test accepts.
bool IsHiddenTemporaryName(std::string_view name, const std::function<bool(std::string_view target)>& target);

// Removes the entries directly in folder whose names ours accepts and that are stale (a folder
// with what it holds). Answers how many went.
std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder,
                                   const std::function<bool(std::string_view name)>& ours);

} // namespace Platform
