#include "configplugin/KeyFile.h"

#include <cerrno>
#include <cstdlib>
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

// An open descriptor, closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// An exclusive flock on "<file>.lock", held for the object's lifetime. flock locks belong to the
// open file description, so two updaters in one process exclude each other as well.
class LockFileGuard
{
public:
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
    Descriptor fd_;
};

void WriteAll(int fd, const std::string& content, const std::string& path)
{
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError{SystemText("cannot write", path, errno)};
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace

FileIdentity IdentityOf(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0) {
        return FileIdentity{};
    }
    return IdentityFromStat(st);
}

KeyFile::KeyFile(std::string path, std::string topName, mode_t mode)
    : path_(std::move(path)), topName_(std::move(topName)), mode_(mode)
{
}

const std::optional<KeyNode>& KeyFile::Current()
{
    if (!loaded_ || IdentityOf(path_) != identity_) {
        loaded_ = false;
        FileIdentity identity;
        top_ = Load(identity);
        identity_ = identity;
        loaded_ = true;
    }
    return top_;
}

void KeyFile::Update(const std::function<bool(std::optional<KeyNode>&)>& change)
{
    LockFileGuard lock(path_ + ".lock", mode_);
    // Another process may have changed the file since we last looked: always start from disk.
    FileIdentity identity;
    std::optional<KeyNode> top = Load(identity);
    if (change(top)) {
        Replace(top);
        identity = IdentityOf(path_);
    }
    top_ = std::move(top);
    identity_ = identity;
    loaded_ = true;
}

std::optional<KeyNode> KeyFile::Load(FileIdentity& identity) const
{
    Descriptor fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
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
    if (::fstat(fd.Get(), &st) != 0) {
        throw FileError{SystemText("cannot examine", path_, errno)};
    }
    std::string content;
    char buffer[16384];
    while (true) {
        ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError{SystemText("cannot read", path_, errno)};
        }
        if (n == 0) {
            break;
        }
        content.append(buffer, static_cast<size_t>(n));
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
    std::string temporary = path_ + ".tmp.XXXXXX";
    Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        throw FileError{SystemText("cannot create a temporary file for", path_, errno)};
    }
    try {
        mode_t mode = mode_;
        struct stat st
        {
        };
        if (::stat(path_.c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
        }
        WriteAll(fd.Get(), content, temporary);
        if (::fchmod(fd.Get(), mode) != 0 || ::fsync(fd.Get()) != 0) {
            throw FileError{SystemText("cannot finish", temporary, errno)};
        }
        if (::close(fd.Release()) != 0) {
            throw FileError{SystemText("cannot close", temporary, errno)};
        }
        if (::rename(temporary.c_str(), path_.c_str()) != 0) {
            throw FileError{SystemText("cannot replace", path_, errno)};
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

} // namespace TealConfig
