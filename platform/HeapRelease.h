// Hands memory that the C allocator keeps free back to the system. After a large operation (a big
// message parsed, its whole tree written) the freed blocks stay resident in the process unless they
// are returned; returning them costs a walk over the heap, so it is done only when much is free.
#pragma once

#include <cstddef>

namespace Platform {

// Returns the allocator's free pages to the system when more than minimumFreeBytes are held
// free; true when it did.
bool ReleaseFreedMemory(std::size_t minimumFreeBytes);

// From now on the allocator keeps the memory a process frees, large blocks of any size included,
// until ReleaseFreedMemory hands it back: a process that takes and frees megabytes on every call (a large
// message's tree written, an answer received) would otherwise map and fault fresh pages each time,
// which on a machine short of free memory costs far more than the work itself.
void KeepFreedMemoryUntilReleased();

// From now on blocks up to bytes (at most 32 MiB) come from the allocator's heaps, and a heap
// keeps its free top until that grows past bytes: a process that takes and frees blocks of a few
// megabytes on every request (an engine's answer received and passed on) reuses their pages
// instead of mapping and faulting fresh ones, while no heap holds more than bytes free at its top.
// The bounds stay where they are set (the allocator's own thresholds, which rise after a large
// block is freed, are off), and hold for each of the allocator's heaps (its arenas: one for each
// thread allocating at once, up to eight per core). For a process that serves many at once and
// never rests long (the front end).
void KeepFreedMemoryUpTo(std::size_t bytes);

} // namespace Platform
