// Whether a path lies in a folder: the one rule every check of a path against its root or a hidden
// folder uses (the engine's file access, the stylesheets' reads, the files the front end serves).
#pragma once

#include <filesystem>
#include <string>

namespace Platform {

// Compared by whole path components as written, after "." and ".." are taken out lexically: a
// folder holds itself and everything below it, "/data/shared-x" does not lie in "/data/shared",
// letter case counts, a trailing separator counts for nothing, and an empty folder holds nothing.
// Nothing is resolved: a caller that must follow links resolves both first (ResolvedPath).
bool PathLiesIn(const std::filesystem::path& path, const std::filesystem::path& folder);

// The path with its symbolic links resolved as far as it exists and "." and ".." taken out; the
// path as written, taken out the same way, when the file system cannot tell.
std::filesystem::path ResolvedPath(const std::filesystem::path& path);

// Whether path lies in folder once both are made absolute against the current folder and resolved
// (ResolvedPath). An empty path or folder: false.
bool ResolvedPathLiesIn(const std::string& path, const std::string& folder);

} // namespace Platform
