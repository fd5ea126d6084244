// A new file of one's own with a fresh random name, written and then renamed or linked into
// place: its descriptor is close-on-exec, and the file is removed when its owner goes unless it was
// renamed, so a failure part way leaves nothing behind. One thread uses an object.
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
    // Renames the file onto the target: 0, or the errno of the failure (the file stays ours and is
    // still removed).
    int RenameTo(const std::filesystem::path& target);

private:
    TealProxy::UniqueFd fd_;
    std::string path_; // empty once renamed, or when creation failed
};

} // namespace Platform
