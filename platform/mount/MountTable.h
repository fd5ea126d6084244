// The process's mount table as the kernel lists it in /proc/self/mountinfo, and the decision
// whether the mount that holds a file has gone away between two readings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Mount {

struct MountEntry
{
    int id = 0; // unique per mount; a remount at the same place gets a new one
    int parentId = 0;
    std::string mountPoint; // octal escapes (\040 ...) decoded
    std::string fsType;     // "ext4", "nfs4", "fuse.sshfs" ...; "" when the line has none
};

using MountTable = std::vector<MountEntry>;

// Reads the lines of a mountinfo text; malformed lines are skipped.
MountTable ParseMountInfo(std::string_view text);

// The whole of /proc/self/mountinfo (empty when it cannot be read).
std::string ReadMountInfo();

// The mount whose mount point is the longest leading path of `path` (an absolute, resolved path).
// Of several mounts on one place the last listed is the visible one.
std::optional<MountEntry> MountHolding(const MountTable& table, std::string_view path);

// Whether a person would look for their files there: a mount below /media, /run/media or /mnt
// (removable media, mounts made by hand) or one of a network file system (nfs*, cifs, smb3, sshfs).
bool IsUserMount(const MountEntry& entry);

// True when the mount that held `path` in `before` is no longer in `after`. A path on "/" (or on no
// mount at all) never counts as gone: the root cannot go away under a running process.
bool HoldingMountGone(const MountTable& before, const MountTable& after, std::string_view path);

} // namespace Platform::Mount
