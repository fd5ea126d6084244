// How many descriptors the process may hold open: a server holds one for each connection, so the
// customary soft limit (1,024 in a login shell and under the service manager) is raised to what the
// hard limit allows before it serves.
#pragma once

#include <cstddef>

namespace Platform {

// The soft RLIMIT_NOFILE: the number of descriptors the process may hold (their numbers run below it).
std::size_t OpenFileLimit();

// Raises the soft RLIMIT_NOFILE to the hard one (to the kernel's own bound, fs.nr_open, when the hard
// limit is unlimited); a soft limit that cannot be raised stays. Programs the process starts inherit
// it. Answers the soft limit in effect afterwards.
std::size_t RaiseOpenFileLimit();

} // namespace Platform
