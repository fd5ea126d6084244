// Serving a file below a root folder into a response stream.
#pragma once

#include "platform/UniqueFd.h"

#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace TealProxy::HttpServer {

// Copies the file root/components... into out and sets contentType from the extension of fileName
// (the text after its last '.'). The file is opened beneath root: a symbolic link that leads out of
// root counts as a file that cannot be opened. A component that is ".." or holds a NUL byte is refused with
// HttpExceptImpl 400 "Wrong Format " + the joined components, before the file system is touched.
// Throws as OpenServedFile and CopyOpenFileToStream do.
void readfile(std::string& contentType, std::ostream& out, const std::string& root,
              const std::vector<std::string>& components, const std::string& fileName);

// The checks and the open of readfile without the copy: the file opened beneath root (not yet
// checked to be a regular file), contentType set from fileName's extension. An open that fails
// throws std::system_error with its errno, so that a want of descriptors or memory is told from a
// missing file.
TealProxy::UniqueFd OpenServedFile(std::string& contentType, const std::string& root,
                                   const std::vector<std::string>& components, const std::string& fileName);

// Checks that an opened file is a regular one and fills `status` from it. Throws std::runtime_error
// "Could not open file" for an invalid file or one that is not regular, and std::system_error with
// its errno where fstat fails, so that a want of descriptors or memory is told from a missing file.
void RequireRegularFile(const TealProxy::UniqueFd& file, struct stat& status);

// Copies a whole regular file into the stream in blocks of 16384 bytes. An open or fstat that fails
// throws std::system_error "Could not open file" with its errno (a want of descriptors or memory
// told from a missing file), a file that is not regular std::runtime_error, and reading that stops
// before the end std::system_error "File Read Error".
void CopyFileToStream(std::ostream& out, const std::string& path);
// The same for a file already opened (an invalid one counts as one that could not be opened).
void CopyOpenFileToStream(std::ostream& out, const TealProxy::UniqueFd& file);

} // namespace TealProxy::HttpServer
