// Writing a whole buffer to a descriptor: write(2) may take only part of it or be interrupted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace Platform {

// Writes all `size` bytes, retrying after EINTR and after short writes. False when a write
// fails; errno then holds that failure.
bool WriteAll(int fd, const char* data, std::size_t size);

// Creates the file with `mode` (a file already there keeps its own) or empties it, and writes
// `content`. False when a step fails; errno then holds that failure.
bool WriteWholeFile(const std::string& path, std::string_view content, mode_t mode);

} // namespace Platform
