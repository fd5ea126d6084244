/*
 * mkdtemp fills in the trailing XXXXXX of the pattern in place, which then becomes the path; the
 * destructor removes the tree through an error_code, so it never throws.
 */
#include "platform/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace Platform {

PrivateFolder::PrivateFolder(const std::filesystem::path& parent, const std::string& prefix)
{
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(),
                                "Unable to create folder in " + parent.string());
    }
    path_ = pattern;
}

PrivateFolder::~PrivateFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace Platform
