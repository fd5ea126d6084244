// Hands memory that the C allocator keeps free back to the system. After a large operation (a big
// message parsed, its whole tree written) the freed blocks stay resident in the process unless they
// are returned; returning them costs a walk over the heap, so it is done only when much is free.
#pragma once

#include <chrono>
#include <cstddef>

// Returns the allocator's free pages to the system when more than minimumFreeBytes are held
// free; true when it did.
bool ReleaseFreedMemory(std::size_t minimumFreeBytes);

// Waits up to idle for input on the descriptor; when none came, releases as above. Calls that
// follow each other closely keep their memory (handing pages back and faulting them in again on
// every call would cost more than the call); an engine at rest does not. True when it released.
bool ReleaseFreedMemoryWhenIdle(int descriptor, std::chrono::milliseconds idle, std::size_t minimumFreeBytes);
