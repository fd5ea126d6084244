/*
 * Keeps one XML key file in step with the disk. Current compares the file's stat identity with the
 * one recorded at the last read and parses again only when it differs. Update takes an exclusive
 * flock on a sibling ".lock" file, always loads the file afresh and hands the tree to the caller's
 * change; on true, Replace writes a temporary file, checks it parses back to the same tree, syncs
 * it and renames it over the original. Load treats a missing or empty file as no key, and Replace
 * removes the file for an empty tree; failures are thrown as FileError or TreeError.
 */
#include "configplugin/KeyFile.h"

#include "platform/FdWrite.h"
#include "platform/FileRead.h"
#include "platform/TemporaryFile.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace TealConfig {
namespace {

std::string SystemText(const std::string& what, const std::string& path, int error)
{
    return what + " '" + path + "': " + std::strerror(error);
}

// Times are folded into nanoseconds, e.g. 5 s and 7 ns give 5000000007; ctime is kept beside mtime
// and size because any write or chmod moves it even when mtime is set back.
FileIdentity IdentityFromStat(const struct stat& st)
{
    FileIdentity identity;
    identity.exists = true;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    identity.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    identity.changedNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return identity;
}

// An exclusive flock on "<file>.lock", held for the object's lifetime. flock locks belong to the
// open file description, so two updaters in one process exclude each other as well.
class LockFileGuard
{
public:
    // O_RDONLY is enough for flock; O_NOFOLLOW refuses a lock path that is a symbolic link, and
    // mode only matters when the lock file is created. The loop waits for the lock, retrying when
    // a signal interrupts.
    LockFileGuard(const std::string& lockPath, mode_t mode)
        : fd_(::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode))
    {
        if (fd_.Get() < 0) {
            throw FileError{SystemText("cannot open the lock file", lockPath, errno)};
        }
        while (::flock(fd_.Get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                throw FileError{SystemText("cannot lock", lockPath, errno)};
            }
        }
    }
    // Closing the descriptor releases the lock.

private:
    TealProxy::UniqueFd fd_;
};

void WriteAll(int fd, const std::string& content, const std::string& path)
{
    if (!Platform::WriteAll(fd, content.data(), content.size())) {
        throw FileError{SystemText("cannot write", path, errno)};
    }
}

// XML reading turns every CR LF and lone CR into LF; nothing else may change.
std::string WithXmlLineEnds(const std::string& text)
{
    // For example "a\r\nb\rc" becomes "a\nb\nc".
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            result += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            result += text[i];
        }
    }
    return result;
}

bool SameTree(const KeyNode& written, const KeyNode& read)
{
    // Children are compared by position; a value is compared only for its kind, and text only
    // after both sides get XML line ends, so a CR the parser turns into LF is no difference.
    if (written.name != read.name || written.kind != read.kind || written.readOnly != read.readOnly ||
        written.children.size() != read.children.size()) {
        return false;
    }
    if ((written.kind == ValueKind::Int && written.intValue != read.intValue) ||
        (written.kind == ValueKind::Text &&
         WithXmlLineEnds(written.textValue) != WithXmlLineEnds(read.textValue))) {
        return false;
    }
    for (size_t i = 0; i < written.children.size(); ++i) {
        if (!SameTree(written.children[i], read.children[i])) {
            return false;
        }
    }
    return true;
}

// A file that would not read back as the tree it was written from would lose every key in it at
// the next reading: such a text is never written.
void CheckReadsBack(const std::string& content, const KeyNode& top, const std::string& topName,
                    const std::string& path)
{
    // A text that does not parse and one that parses into another tree both raise TreeError,
    // before any temporary file exists.
    const std::optional<KeyNode> read = ParseKeyFile(content, topName, path);
    if (!read || !SameTree(top, *read)) {
        throw TreeError{path + ": the changed keys would not read back as written; nothing was changed"};
    }
}

} // namespace

FileIdentity IdentityOf(const std::string& path)
{
    struct stat st
    {
    };
    // Any stat failure, missing file included, gives the default identity with exists false, so
    // two looks at a missing file compare equal.
    if (::stat(path.c_str(), &st) != 0) {
        return FileIdentity{};
    }
    return IdentityFromStat(st);
}

KeyFile::KeyFile(std::string path, std::string topName, mode_t mode, Notice notice)
    : path_(std::move(path)), topName_(std::move(topName)), mode_(mode), notice_(std::move(notice))
{
}

const std::optional<KeyNode>& KeyFile::Current()
{
    // Load records the identity before it parses, so after a TreeError identity_ holds the broken
    // file's identity: the next call finds it unchanged, keeps top_ and gives no second notice
    // until the file changes again. A FileError passes through and leaves the cached state as it
    // was.
    if (loaded_ && IdentityOf(path_) == identity_) {
        return top_;
    }
    FileIdentity identity;
    try {
        std::optional<KeyNode> top = Load(identity);
        top_ = std::move(top);
        problem_.clear();
    } catch (const TreeError& error) {
        // A file broken while the program runs (an editor saving half of it) takes nothing away.
        const bool kept = loaded_ && top_.has_value();
        problem_ = error.text;
        if (notice_) {
            notice_(error.text + (kept ? "; the settings last read from it are kept until it is mended"
                                       : "; none of its settings are used until it is mended"));
        }
    }
    identity_ = identity;
    loaded_ = true;
    return top_;
}

void KeyFile::Update(const std::function<bool(std::optional<KeyNode>&)>& change)
{
    // The lock is held from before Load until after Replace, so no other updater using the same
    // lock file can write in between.
    LockFileGuard lock(path_ + ".lock", mode_);
    // Another process may have changed the file since we last looked: always start from disk.
    FileIdentity identity;
    std::optional<KeyNode> top = Load(identity);
    if (change(top)) {
        Replace(top);
        // Recording the identity of the file just written keeps the next Current from reading this
        // process's own change back.
        identity = IdentityOf(path_);
    }
    top_ = std::move(top);
    problem_.clear();
    identity_ = identity;
    loaded_ = true;
}

std::optional<KeyNode> KeyFile::Load(FileIdentity& identity) const
{
    TealProxy::UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno == ENOENT) {
            identity = FileIdentity{};
            return std::nullopt;
        }
        throw FileError{SystemText("cannot open", path_, errno)};
    }
    struct stat st
    {
    };
    // fstat on the open descriptor ties the identity to the file whose content is read, even if
    // the path is replaced meanwhile.
    if (::fstat(fd.Get(), &st) != 0) {
        throw FileError{SystemText("cannot examine", path_, errno)};
    }
    std::string content;
    if (!Platform::ReadToEnd(fd.Get(), content)) {
        throw FileError{SystemText("cannot read", path_, errno)};
    }
    identity = IdentityFromStat(st);
    if (content.empty()) {
        return std::nullopt;
    }
    return ParseKeyFile(content, topName_, path_);
}

void KeyFile::Replace(const std::optional<KeyNode>& top) const
{
    if (!top) {
        if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
            throw FileError{SystemText("cannot remove", path_, errno)};
        }
        return;
    }
    std::string content = FormatKeyFile(top);
    CheckReadsBack(content, *top, topName_, path_);
    // The temporary file sits beside the target, so the rename stays on one file system and
    // replaces the file in one step: readers see the old text or the new.
    Platform::TemporaryFile temporary(path_ + ".tmp.");
    if (!temporary.Valid()) {
        throw FileError{SystemText("cannot create a temporary file for", path_, errno)};
    }
    mode_t mode = mode_;
    struct stat st
    {
    };
    // An existing file keeps its permission bits; only a new one gets mode_.
    if (::stat(path_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    }
    WriteAll(temporary.Fd(), content, temporary.Path());
    // Synced before the rename, so the name never points at content not yet on disk.
    if (::fchmod(temporary.Fd(), mode) != 0 || ::fsync(temporary.Fd()) != 0) {
        throw FileError{SystemText("cannot finish", temporary.Path(), errno)};
    }
    if (const int error = temporary.Close(); error != 0) {
        throw FileError{SystemText("cannot close", temporary.Path(), error)};
    }
    if (const int error = temporary.RenameTo(path_); error != 0) {
        throw FileError{SystemText("cannot replace", path_, error)};
    }
}

} // namespace TealConfig
