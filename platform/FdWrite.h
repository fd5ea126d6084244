// Writing a whole buffer to a descriptor: write(2) may take only part of it or be interrupted.
#pragma once

#include <cstddef>

namespace Platform {

// Writes all `size` bytes, retrying after EINTR and after short writes. False when a write
// fails; errno then holds that failure.
bool WriteAll(int fd, const char* data, std::size_t size);

} // namespace Platform
