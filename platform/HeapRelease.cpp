#include "platform/HeapRelease.h"

#include <algorithm>
#include <limits>
#include <malloc.h>

namespace Platform {
namespace {

// The largest threshold the allocator takes for blocks served from its heaps.
constexpr std::size_t kLargestHeapBlock = std::size_t{32} << 20;
// How many blocks the allocator maps on their own when nothing says otherwise.
constexpr int kDefaultMappedBlocks = 65536;

} // namespace

bool ReleaseFreedMemory(std::size_t minimumFreeBytes)
{
    const struct mallinfo2 info = ::mallinfo2();
    if (info.fordblks < minimumFreeBytes) {
        return false;
    }
    ::malloc_trim(0);
    return true;
}

void KeepFreedMemoryUntilReleased()
{
    // Every block comes from the heap, and its top is never cut by the allocator itself. A block
    // past the largest threshold (the answer listing every error of a large message runs to tens
    // of megabytes) would otherwise be mapped on its own, unmapped when freed, and its pages
    // faulted in afresh on every call.
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestHeapBlock));
    ::mallopt(M_MMAP_MAX, 0);
    ::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}

void KeepFreedMemoryUpTo(std::size_t bytes)
{
    const int kept = static_cast<int>(std::min(bytes, kLargestHeapBlock));
    ::mallopt(M_MMAP_THRESHOLD, kept);
    ::mallopt(M_MMAP_MAX, kDefaultMappedBlocks);
    ::mallopt(M_TRIM_THRESHOLD, kept);
}

} // namespace Platform
