// Opening a file named relative to a root folder so that nothing in the path, symbolic links
// included, can lead out of the root.
#pragma once

#include "platform/UniqueFd.h"

#include <string>

namespace Platform {

// Opens root/relative with flags (O_CLOEXEC is added) through openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_MAGICLINKS: an absolute path, a ".." above the root or a symbolic link whose target
// lies outside the root fails with EXDEV; a link that stays inside is followed. Invalid on any
// failure, with errno set.
TealProxy::UniqueFd OpenBeneath(const std::string& root, const std::string& relative, int flags,
                                int mode = 0);

} // namespace Platform
