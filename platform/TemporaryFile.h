// A new file of one's own with a fresh random name, written and then renamed or linked into
// place: its descriptor is close-on-exec, and the file is removed when its owner goes unless it was
// renamed, so a failure part way leaves nothing behind. It lies in a folder named by path, or in
// one a descriptor holds, which is then the only road to it. One thread uses an object.
#pragma once

#include "platform/UniqueFd.h"

#include <filesystem>
#include <string>

namespace Platform {

class TemporaryFile
{
public:
    // Creates "<prefix>XXXXXX" (mode 0600) with mkostemp. Valid() tells whether that worked; errno
    // then says why not.
    explicit TemporaryFile(const std::string& prefix);
    // Creates "<prefix>XXXXXX" (mode 0600; six letters and digits drawn at random, as above) in the
    // folder the descriptor holds (O_PATH is enough), which must outlive this object: the prefix is
    // a name in that folder, not a path, and so are Path() and RenameTo's target, each taken
    // relative to the descriptor (openat, renameat, unlinkat), never by the folder's path.
    TemporaryFile(int folder, const std::string& prefix);
    // Closes the descriptor when still open and removes the file unless it was renamed.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // The prefix of a hidden name beside the target ("<folder>/.<name>."), so that a rename onto
    // the target stays within one file system.
    static std::string HiddenPrefixBeside(const std::filesystem::path& target);

    bool Valid() const { return fd_.Valid(); }
    int Fd() const { return fd_.Get(); }
    const std::string& Path() const { return path_; }

    // Closes the descriptor: 0, or the errno of a failed close (a delayed write error shows here).
    int Close();
    // Renames the file onto the target (for a file in a descriptor's folder: a name in that folder):
    // 0, or the errno of the failure (the file stays ours and is still removed).
    int RenameTo(const std::filesystem::path& target);
    // Puts the file in place only where the target name holds nothing yet, in one step no other
    // writer can come between: EEXIST when it is taken (nothing changed), else as RenameTo. Where the
    // file system cannot rename without replacing, the file is linked under the target and its own
    // name removed.
    int CreateAs(const std::filesystem::path& target);

private:
    TealProxy::UniqueFd fd_;
    int folder_;       // what path_ is relative to: AT_FDCWD, or the caller's folder descriptor
    std::string path_; // empty once renamed, or when creation failed
};

} // namespace Platform
