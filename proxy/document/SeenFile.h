// The server file a document came from or was last saved to, as this session saw it then. A save
// over that file tells from it whether someone else wrote the file since: every save of this
// program puts a new file in place by rename, so another session's save always shows as another
// identity (device, inode, size and times), and a writer in place changes the size or the times.
#pragma once

#include "platform/FileIdentity.h"

#include <optional>
#include <string>
#include <vector>

namespace TealProxy {

struct SeenFile
{
    std::string path; // made canonical, so that two spellings of one file compare equal
    Platform::FileIdentity identity;
};

// The file at path as it is now; none when it cannot be examined (missing, no permission).
std::optional<SeenFile> SeeFile(const std::string& path);

// Whether a save to path would overwrite what someone else wrote since seen: path names the seen
// file, and a file is there now with another identity. A file that is gone holds nothing to lose;
// a path other than the seen one is a save under another name.
bool WrittenSince(const std::optional<SeenFile>& seen, const std::string& path);

// A name as a session was told of it before it saved there (the file dialog's question whether a
// file exists): the file that was there then, or none.
struct LookedFile
{
    std::string path; // made canonical, as SeenFile's
    std::optional<Platform::FileIdentity> identity;
};

// The name at path as it is now.
LookedFile LookAt(const std::string& path);

// What a save to path may replace: the file the session was told of when it asked about that
// name (none: it was told the name is free), else the file there now; none where nothing is.
std::optional<Platform::FileIdentity> FileToReplace(const std::vector<LookedFile>& looked,
                                                    const std::string& path);

// Where a document came from: the file's name and path as the browser gave them, and the file as
// it was read.
struct DocumentOrigin
{
    std::string fileName;
    std::string path;
    std::optional<SeenFile> seen;
};

} // namespace TealProxy
