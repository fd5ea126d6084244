#include "platform/OpenBeneath.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {

TealProxy::UniqueFd OpenBeneath(const std::string& root, const std::string& relative, int flags, int mode)
{
    const TealProxy::UniqueFd folder(
        ::open(root.empty() ? "." : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return {};
    }
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) != 0 ? static_cast<std::uint64_t>(mode) : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = -1;
    // EAGAIN: a rename or mount raced with the lookup, which the kernel refuses to judge; a few
    // more tries settle it.
    for (int tries = 0; tries < 8; ++tries) {
        fd = ::syscall(SYS_openat2, folder.Get(), relative.c_str(), &how, sizeof how);
        if (fd >= 0 || (errno != EINTR && errno != EAGAIN)) {
            break;
        }
    }
    return TealProxy::UniqueFd(static_cast<int>(fd));
}

} // namespace Platform
