// Whether browser-given paths are restricted, and the guard that holds them to the session's
// folders. The setting is process-wide: one engine process serves one session.
#pragma once

#include "platform/UniqueFd.h"

#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace TealProxy::ProxyFunctions {

struct FileAccessPolicy
{
    // Set when browsers on other machines reach the server: paths are then checked.
    bool limited = false;
    // What a relative path is taken against (the home folder; the current folder when empty).
    std::filesystem::path base;
    // The folders a checked path must lie in (empty entries are skipped).
    std::vector<std::filesystem::path> roots;
    // Folders no checked path may reach, even inside a root: the auto-recover copies and the
    // temporary folder with every session's folder.
    std::vector<std::filesystem::path> hidden;
    // Files no checked path may reach, together with every file named like one plus a suffix
    // ("<file>.lock", "<file>.1", ...): the program log with its lock and rotated copies, and the
    // performance log.
    std::vector<std::filesystem::path> hiddenFiles;
};

void SetFileAccessPolicy(FileAccessPolicy policy);
FileAccessPolicy GetFileAccessPolicy();
bool LimitedFileAccess();

// With limited access: a path that contains "..\" or "../", ends with "..", holds a NUL byte, or
// whose normalised form (relative paths taken against the base, symbolic links resolved as far as
// they exist) lies outside every root, inside a hidden folder or on a hidden file raises error 50028
// whose cause says which (naming no folder of the server), and logs the rule that refused it with
// the folders concerned and the path.
// With or without it, a path holding a control character (a tab, a line end, DEL) raises 50028
// naming the character; without limited access nothing else is refused.
void CheckPathTraversal(const std::string& path);
void CheckPathTraversal(const std::string& path, const FileAccessPolicy& policy);

// Opens a browser-given path through one descriptor, which the caller then reads or writes (never
// the name again). With limited access the path is checked as CheckPathTraversal does, then opened
// beneath the root it lies in (Platform::OpenBeneath): a link swapped between the check and the open
// cannot lead out of that root, and the descriptor's own path is checked once more against the
// hidden folders and files, and its file by identity (device and inode) against the files they
// hold, so that a hard link to a log is refused as the log's own name is. Raises 50028 (with the
// reason) where the check refuses or the open would leave the root; answers an invalid descriptor
// (errno set) for a file that cannot be opened otherwise. Without limited access the path (relative
// ones against the base) is opened as it is. O_CLOEXEC is added.
UniqueFd OpenAllowed(const std::string& path, int flags, mode_t mode = 0);

// Opens the folder of a browser-given file path (its parent), as OpenAllowed opens with O_PATH |
// O_DIRECTORY, for a write that puts the file there. With limited access the file is then judged
// where the write will put it: the folder descriptor's own path plus the file's name against the
// hidden folders and files, so that a folder swapped between the check and the open cannot lead the
// write onto a log. The caller writes, and replaces the file, only relative to the descriptor
// (openat and renameat, or its /proc/self/fd entry), never by the folder's path again. Raises 50028 as
// OpenAllowed does; answers an invalid descriptor (errno set) for a folder that cannot be opened otherwise.
UniqueFd OpenFolderToWrite(const std::string& path);

// For tests: called between the check and the open of OpenAllowed and OpenFolderToWrite (empty:
// nothing).
void SetOpenAllowedHook(std::function<void()> hook);
// For tests: called once OpenFolderToWrite has opened and judged the folder, before the caller
// writes into it (empty: nothing).
void SetBeforeWriteHook(std::function<void()> hook);

// Logs "File operation refused (<reason><detail>): <path>" (the path escaped and cut as outside
// text is) and raises error 50028 with the reason as its cause. The reason is the browser's to read:
// it names no folder of the server; the detail, for the log alone, may.
[[noreturn]] void RefuseFileAccess(const std::string& reason, const std::string& path,
                                   const std::string& detail = "");

// Whether CheckPathTraversal lets the path pass, without raising or logging.
bool PathAllowed(const std::string& path);

// The path made absolute against base (an absolute path stays as it is).
std::string AbsolutePath(const std::string& path, const std::string& base);

} // namespace TealProxy::ProxyFunctions
