// Whether a file is, under another name, one of the files no browser may reach: a hidden file (a
// log, with its lock and rotated copies, which lie beside it) or a file anywhere below a hidden
// folder (the auto-recover copies, every session's temporary folder). Files are compared by
// identity (device and inode), so a hard link in the browsers' folders is refused as the hidden
// file's own name is.
//
// The folders' listings are kept between calls, each with the identity of its folder as it was when
// read (inode, modification and status-change times): a folder that gained, lost or renamed an
// entry has another identity and is read again, and one changed too lately for its times to vouch
// for it (Platform::IsSettled) is read again at every call. So each call looks at every folder once
// (a stat) and reads only those that changed. It fails closed: a folder that cannot be read, or lies
// deeper than a hidden folder's own files go, makes the answer "hidden". The listings are shared by
// the threads of the process under one mutex, held for a whole search.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace TealProxy::ProxyFunctions {

struct FileKey
{
    dev_t device = 0;
    ino_t inode = 0;
};

// How many folders below a hidden folder are searched: far deeper than the program's own folders
// go. A tree that goes deeper is not searched beyond, and counts as hiding every file.
inline constexpr int kDeepestHiddenFolder = 32;

// Whether a name is a hidden file's own name or one made of it and a suffix ("<file>.lock",
// "<file>.1", ...): its lock or a rotated copy, which are hidden with it.
bool IsOrExtends(const std::string& name, const std::string& own);

// folders and files are absolute and resolved (Platform::ResolvedPath); empty entries are skipped,
// and a folder or a file's folder that is not there holds nothing.
bool IsHiddenIdentity(FileKey file, const std::vector<std::filesystem::path>& folders,
                      const std::vector<std::filesystem::path>& files);

} // namespace TealProxy::ProxyFunctions
