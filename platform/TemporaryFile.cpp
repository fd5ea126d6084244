#include "platform/TemporaryFile.h"

#include "platform/RandomNames.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <system_error>
#include <unistd.h>

namespace Platform {

namespace {

// Of 62^6 names, a hundred taken in a row means something other than chance fills the folder.
constexpr int kNameTries = 100;

} // namespace

TemporaryFile::TemporaryFile(const std::string& prefix) : folder_(AT_FDCWD)
{
    std::string name = prefix + "XXXXXX";
    fd_.Reset(::mkostemp(name.data(), O_CLOEXEC));
    if (fd_.Valid()) {
        path_ = std::move(name);
    }
}

TemporaryFile::TemporaryFile(int folder, const std::string& prefix) : folder_(folder)
{
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string suffix(6, '.');
        try {
            TealProxy::RandomString(suffix);
        } catch (const std::system_error& error) {
            errno = error.code().value();
            return;
        }
        std::string name = prefix + suffix;
        fd_.Reset(::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd_.Valid()) {
            path_ = std::move(name);
            return;
        }
        if (errno != EEXIST) {
            return;
        }
    }
}

TemporaryFile::~TemporaryFile()
{
    const int error = errno; // callers read errno of their last step after the owner went
    fd_.Reset();
    if (!path_.empty()) {
        ::unlinkat(folder_, path_.c_str(), 0);
    }
    errno = error;
}

std::string TemporaryFile::HiddenPrefixBeside(const std::filesystem::path& target)
{
    return (target.parent_path() / ("." + target.filename().string() + ".")).string();
}

int TemporaryFile::Close()
{
    return ::close(fd_.Release()) == 0 ? 0 : errno;
}

int TemporaryFile::RenameTo(const std::filesystem::path& target)
{
    if (::renameat(folder_, path_.c_str(), folder_, target.c_str()) != 0) {
        return errno;
    }
    path_.clear();
    return 0;
}

int TemporaryFile::CreateAs(const std::filesystem::path& target)
{
    if (::renameat2(folder_, path_.c_str(), folder_, target.c_str(), RENAME_NOREPLACE) == 0) {
        path_.clear();
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return errno;
    }
    // A link fails as atomically on a name that is taken; the temporary's own name then goes, as its
    // owner's end would remove it.
    if (::linkat(folder_, path_.c_str(), folder_, target.c_str(), 0) != 0) {
        return errno;
    }
    ::unlinkat(folder_, path_.c_str(), 0);
    path_.clear();
    return 0;
}

} // namespace Platform
