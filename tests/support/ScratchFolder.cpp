// Scratch folders below the temporary folder the environment names.
#include "tests/support/ScratchFolder.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace TestSupport {

std::filesystem::path ScratchBase()
{
    const char* base = std::getenv("TMPDIR");
    return base != nullptr && *base != '\0' ? std::filesystem::path(base) : std::filesystem::path("/tmp");
}

std::filesystem::path MakeScratchFolder(const std::string& prefix)
{
    std::string pattern = (ScratchBase() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in the buffer itself and makes the folder with mode 0700, so
    // pattern then holds the made path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder from " + pattern + ": " +
                                 std::generic_category().message(errno));
    }
    return pattern;
}

// MakeScratchFolder runs first, so canonical, which needs an existing path, can resolve its
// symbolic links.
ScratchFolder::ScratchFolder(const std::string& prefix)
    : path_(std::filesystem::canonical(MakeScratchFolder(prefix)))
{
}

ScratchFolder::~ScratchFolder()
{
    // The error_code overload keeps the destructor from throwing; whatever cannot be removed stays
    // behind without notice.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace TestSupport
