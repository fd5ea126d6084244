#include "platform/FileRead.h"

#include "base/errors/Exception.h"
#include "platform/UniqueFd.h"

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

} // namespace

void ReadFileToString(const std::string& path, std::ios::openmode /*mode*/, std::string& out)
{
    const TealProxy::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.Valid()) {
        ThrowUnreadable(path);
    }
    std::string content;
    char block[16384];
    for (;;) {
        const ssize_t got = ::read(file.Get(), block, sizeof block);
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
