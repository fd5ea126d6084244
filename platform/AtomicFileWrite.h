// Replacing a file's content all at once: readers see the old file or the new one, never a part.
#pragma once

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace Platform {

// Writes `content` to a temporary file beside `target`, gives it `mode`, flushes it to disk and
// renames it over `target`. Answers 0, or the errno of the step that failed; then the temporary
// file is gone and `target` is as it was.
int WriteFileAtomically(const std::filesystem::path& target, std::string_view content, mode_t mode);

} // namespace Platform
