#include "platform/FileRead.h"

#include "base/errors/Exception.h"

#include <boost/format.hpp>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

[[noreturn]] void ThrowUnreadable(const std::string& path)
{
    throw TEAL::IOException(TEAL_CONTEXT("ReadFile", "$Revision: 1.2 $", 30),
                            (boost::format("Unable to read from file '%s'.") % path).str());
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

void ReadFileToString(const std::string& path, std::ios::openmode /*mode*/, std::string& out)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        ThrowUnreadable(path);
    }
    std::string content;
    char block[16384];
    for (;;) {
        const ssize_t got = ::read(file.get(), block, sizeof block);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowUnreadable(path);
        }
        if (got == 0) {
            break;
        }
        content.append(block, static_cast<size_t>(got));
    }
    out = std::move(content);
}
