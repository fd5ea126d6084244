// Schema package archives (".cpk"): zip files read and written with libzip. Reading checks every
// entry before anything is used: relative paths of safe names only (no "..", no absolute path, no
// hidden component), bounded entry count and sizes.
#pragma once

#include <map>
#include <string>

namespace Forms::Engine {

// Entry path -> content, in path order.
using ArchiveEntries = std::map<std::string, std::string>;

constexpr std::size_t kMaxArchiveEntry = 16u << 20;
constexpr std::size_t kMaxArchiveTotal = 64u << 20;
constexpr std::size_t kMaxArchiveEntries = 2000;

// Throws Exception(kDataError) naming the fault; nothing is written anywhere.
ArchiveEntries ReadArchive(const std::string& path);

// Writes the archive to path (replaced through a temporary file and a rename).
void WriteArchive(const std::string& path, const ArchiveEntries& entries);

// Whether a path inside an archive is acceptable: components of [A-Za-z0-9._-], none starting with
// ".", at most depth components.
bool IsSafeArchivePath(const std::string& path, int depth);

} // namespace Forms::Engine
