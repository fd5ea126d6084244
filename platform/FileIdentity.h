// Which file a path names right now, and in which state, from one stat: device, inode, size and
// the modification and status-change times. Two equal identities mean the file was neither
// replaced nor written in between, so a copy read earlier may be used again without reading it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Platform {

struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file the path names (symbolic links followed); none when it cannot be
// examined (missing, no permission).
std::optional<FileIdentity> IdentityOf(const std::string& path);

// Whether the file's last change lies far enough back that any later change must show in its
// identity: file times advance in coarse ticks, so a write in the same tick as the one before could
// leave them as they were. Only a settled identity may vouch for a copy kept in memory.
bool IsSettled(const FileIdentity& identity);

} // namespace Platform
