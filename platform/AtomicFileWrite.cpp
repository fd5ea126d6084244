#include "platform/AtomicFileWrite.h"

#include "platform/FdWrite.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

int WriteFileAtomically(const std::filesystem::path& target, std::string_view content, mode_t mode)
{
    // Beside the target, so the rename stays within one file system; hidden from folder listings.
    std::string name = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    TealProxy::UniqueFd file(::mkostemp(name.data(), O_CLOEXEC));
    if (!file.Valid()) {
        return errno;
    }
    const bool written = ::fchmod(file.Get(), mode) == 0 &&
                         WriteAll(file.Get(), content.data(), content.size()) && ::fsync(file.Get()) == 0 &&
                         ::close(file.Release()) == 0 && ::rename(name.c_str(), target.c_str()) == 0;
    if (written) {
        return 0;
    }
    const int error = errno;
    ::unlink(name.c_str());
    return error;
}

} // namespace Platform
