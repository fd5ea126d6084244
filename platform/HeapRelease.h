// Hands memory that the C allocator keeps free back to the system. After a large operation (a big
// message parsed, its whole tree written) the freed blocks stay resident in the process unless they
// are returned; returning them costs a walk over the heap, so it is done only when much is free.
#pragma once

#include <cstddef>

// Returns the allocator's free pages to the system when more than minimumFreeBytes are held
// free; true when it did.
bool ReleaseFreedMemory(std::size_t minimumFreeBytes);
