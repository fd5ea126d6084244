// Reading a whole file into memory.
#pragma once

#include <string>

namespace Platform {

// The whole content of the file; interrupted reads are retried. Throws std::system_error with the
// errno of the step that failed, for a file that cannot be opened as well as for a read that fails
// part way (EISDIR for a folder, EIO).
std::string ReadWholeFile(const std::string& path);

// Appends everything the descriptor gives up to end of file to out; interrupted reads are
// retried. False when a read fails (errno says why); out then holds what came before.
bool ReadToEnd(int fd, std::string& out);

} // namespace Platform
