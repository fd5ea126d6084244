// The process-wide folder settings of the front end: the start-up folder, the home folder, the
// document root and the process's temporary folder. They are written during start-up, before any
// thread serves requests; the getters return copies.
#pragma once

#include <string>

namespace TealProxy {

// Fixes the start-up folder to the current directory on the first call; later calls keep it.
void InitHomeFolder();

std::string GetHomeFolder(); // "" until set
void SetHomeFolder(const std::string& folder);

std::string GetDocumentRoot(); // "../../gui" until set
void SetDocumentRoot(const std::string& folder);

// The process's temporary folder ("" until set), which Terminate removes.
std::string GetProcessTemporaryFolder();
void SetProcessTemporaryFolder(const std::string& folder);

// The path made absolute against the start-up folder (the current directory before InitHomeFolder);
// an absolute path stays as it is. Paths are used as bytes, as the file system sees them.
std::string AbsolutePathFromHome(const std::string& path);

// Whether the file system reports anything at the path.
bool PathExists(const std::string& path);

} // namespace TealProxy
