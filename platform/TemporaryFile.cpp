#include "platform/TemporaryFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace Platform {

TemporaryFile::TemporaryFile(const std::string& prefix)
{
    std::string name = prefix + "XXXXXX";
    fd_.Reset(::mkostemp(name.data(), O_CLOEXEC));
    if (fd_.Valid()) {
        path_ = std::move(name);
    }
}

TemporaryFile::~TemporaryFile()
{
    const int error = errno; // callers read errno of their last step after the owner went
    fd_.Reset();
    if (!path_.empty()) {
        ::unlink(path_.c_str());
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
    if (::rename(path_.c_str(), target.c_str()) != 0) {
        return errno;
    }
    path_.clear();
    return 0;
}

} // namespace Platform
