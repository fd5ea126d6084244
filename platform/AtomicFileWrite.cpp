#include "platform/AtomicFileWrite.h"

#include "platform/FdWrite.h"
#include "platform/TemporaryFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

int WriteFileAtomically(const std::filesystem::path& target, std::string_view content, mode_t mode)
{
    // Beside the target, so the rename stays within one file system; hidden from folder listings.
    TemporaryFile file(TemporaryFile::HiddenPrefixBeside(target));
    if (!file.Valid()) {
        return errno;
    }
    if (::fchmod(file.Fd(), mode) != 0 || !WriteAll(file.Fd(), content.data(), content.size()) ||
        ::fsync(file.Fd()) != 0) {
        return errno;
    }
    if (const int error = file.Close(); error != 0) {
        return error;
    }
    return file.RenameTo(target);
}

} // namespace Platform
