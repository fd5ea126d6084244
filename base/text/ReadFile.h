// Reading a whole file into memory, failing with the system's I/O exception and text.
#pragma once

#include <ios>
#include <string>

namespace TextConversion {

// Replaces out with the whole content of the file. The open mode is accepted for the callers'
// sake (they ask for std::ios::binary); on Linux text and binary reads are the same. On failure
// out is left as it was and TEAL::IOException "Unable to read from file '<path>'." is thrown, for a
// file that cannot be opened as well as for a read that fails part way (a folder, an I/O error).
void ReadFileToString(const std::string& path, std::ios::openmode mode, std::string& out);

} // namespace TextConversion
