// Whole-file reads and replacing writes of message and template files, with the program-log line
// and the API error of a failure, and the joining of path parts as text.
#pragma once

#include <string>
#include <string_view>

namespace TealProxy {

// The whole file in binary mode. Without raw, every run of "\r" before "\n" and every lone "\r"
// become "\n". A failure logs "Unable to load file: <name>. (<stream text> / <system text>)" and
// raises API error 50008 with the system's text as cause.
std::string ReadFileText(const std::string& path, bool raw = true);
// ReadFileText for a path a browser gave: opened as every browser-named file is
// (ProxyFunctions::ReadBrowserFile: checked, without blocking, regular files only) and read
// through that descriptor up to the message file size limit. Raises 50028 where the check
// refuses, 50008 with the reason where the file cannot be read.
std::string ReadAllowedFileText(const std::string& path, bool raw = true);

// Replaces the file's content. The bytes go to a temporary file in the same folder, are flushed to
// the disk and then renamed over the file, so a failed write never damages an existing file; an
// existing file keeps its permissions, and a symbolic link keeps pointing where it did. A failure
// logs "Unable to save file: <name>. (...)" and raises API error 50009, its cause naming the folder
// ("cannot write in the home folder: Permission denied"; with limited access a folder below the
// home folder is named relative to it, never by the server's own path).
void WriteFileText(const std::string& path, std::string_view bytes);
// WriteFileText for a path a browser gave: with limited file access (ProxyFunctions::FileAccess)
// the path is checked, its folder opened beneath its root and the file judged again where that
// folder puts it (OpenFolderToWrite), then replaced within that descriptor, so that a link changed
// after the check cannot lead the write elsewhere, nor onto a hidden file. Raises 50028 where the
// check refuses.
void WriteAllowedFileText(const std::string& path, std::string_view bytes);
// WriteAllowedFileText for a name that holds no file: the file is put in place only where the name
// is still free at that moment, so no other writer's file is ever replaced. False, with nothing
// written, when a file has the name by then.
bool CreateAllowedFileText(const std::string& path, std::string_view bytes);

// The non-empty parts joined with "/" between them (one separator where a part already has one).
// Joined as text: an absolute later part is appended, never put in place of the earlier ones.
std::string JoinPaths(const std::string& first, const std::string& second, const std::string& third);
std::string JoinPathPair(const std::string& first, const std::string& second);

} // namespace TealProxy
