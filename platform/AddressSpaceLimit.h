// A process's address-space limit: a request that needs more memory than the limit fails in that
// process with std::bad_alloc instead of taking the machine's memory.
#pragma once

#include <cstdint>

namespace Platform {

// Lowers the soft RLIMIT_AS to mebibytes MiB unless a tighter limit is set already (the hard limit
// caps it); 0 MiB sets none. Programs the process starts inherit it. Does nothing in builds with
// sanitizers: they reserve terabytes of address space for their shadow memory, so any limit would
// stop the process. Answers 0, or the errno of the failed getrlimit or setrlimit.
int LimitAddressSpace(std::uint64_t mebibytes);

} // namespace Platform
