// The server file a document came from or was last saved to, as this session saw it then. A save
// over that file tells from it whether someone else wrote the file since: every save of this
// program puts a new file in place by rename, so another session's save always shows as another
// identity (device, inode, size and times), and a writer in place changes the size or the times.
#pragma once

#include "platform/FileIdentity.h"

#include <optional>
#include <string>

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

// Where a document came from: the file's name and path as the browser gave them, and the file as
// it was read.
struct DocumentOrigin
{
    std::string fileName;
    std::string path;
    std::optional<SeenFile> seen;
};

} // namespace TealProxy
