// The lock a save holds while it checks its target and puts the new file in place: saves of one file
// (in any session, and in any program that locks the same way) take turns, while saves of other
// files in the same folder go on side by side.
//
// It is taken in two steps. The target's folder is locked shared (flock on the folder itself, which
// leaves nothing in it), so a program that locks the folder exclusively still keeps every save in
// it out. Then the file the target names now is locked exclusively (flock on that file): every save
// puts a new file in place by rename, so a save that waited for that lock finds another file at the
// name once it holds it, and its check refuses it. A name that holds no file is not locked: the save
// creates its file there only while the name is still free (CreateAllowedFileText), which no lock is
// needed for. A target that is no regular file, or cannot be opened for its lock, is covered by the
// folder's lock taken exclusively instead. A link at the target is followed, as the write follows it.
#pragma once

#include "base/lock/FileLock.h"

#include <memory>
#include <string>

namespace TealProxy::ProxyFunctions {

class SaveLock
{
public:
    // Waits, for both steps together, at most 30 s and less than half the engine time-out, so that
    // the engine answers before its front end gives up on it; before it waits it logs
    // "<shown>: waiting for another save in its folder" or "... of the file". Raises error 50009
    // "<shown>: another save ... did not end in time" when the wait is over. Holds nothing where the
    // folder cannot be opened or locked (a file system without locks): the save then goes on, or
    // fails, on its own.
    SaveLock(const std::string& target, const std::string& shown);

private:
    std::unique_ptr<Fundus::Util::FolderLock> folder_;
    std::unique_ptr<Fundus::Util::OpenFileLock> file_;
};

} // namespace TealProxy::ProxyFunctions
