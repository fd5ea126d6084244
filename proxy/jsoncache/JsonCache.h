// The cache file that keeps a user template's definition JSON next to the template file, and the
// merge of the cached members into a message tree reply.
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <string>

namespace TealProxy::ProxyFunctions {

class JSONCacheException : public std::exception
{
public:
    explicit JSONCacheException(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// The template path with its last extension replaced by ".json" (appended when it has none).
// An empty path throws JSONCacheException "Template path is empty.".
std::filesystem::path JsonCachePath(const std::filesystem::path& templatePath);

// False for an empty path; otherwise whether anything exists at the cache path.
bool JsonCacheExists(const std::filesystem::path& templatePath);

// Writes the cache when it does not exist yet. The text goes to a temporary file in the same
// folder that is then linked into place, so a reader never sees a partial cache and a cache that
// another process wrote first is kept. A folder that cannot be written is logged ("Cannot write
// to json cache file: <template file name>.") and raises nothing.
void WriteJsonCache(const std::string& text, const std::filesystem::path& templatePath);

// Removes the cache when it exists (file-system errors pass on).
void DeleteJsonCache(const std::filesystem::path& templatePath);

// Joins the cached object's members into the object text: its last character is replaced by the
// cache with its first character replaced by ",". A missing cache is logged and throws
// ("Attempting to read non-existing json cache file: <name>."); a cache that is not one JSON
// object text ("{...}" with at least one member) is deleted, so the next query builds it anew,
// and throws likewise. A cache is read from its file once and then served from memory for as long
// as the file keeps its identity (the same inode, size and times); a replaced or rewritten file
// is read again.
void ReadJsonCache(std::string& text, const std::filesystem::path& templatePath);

// How many times this process read a cache file (not counting caches served from memory).
std::size_t JsonCacheFileReads();

} // namespace TealProxy::ProxyFunctions
