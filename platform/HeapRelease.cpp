#include "platform/HeapRelease.h"

#include <algorithm>
#include <limits>
#include <malloc.h>

namespace Platform {
namespace {

// The largest threshold the allocator takes for blocks served from its heaps.
constexpr std::size_t kLargestHeapBlock = std::size_t{32} << 20;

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
    // Blocks up to the largest heap block come from the heap, and its top is never cut by the
    // allocator itself.
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestHeapBlock));
    ::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}

void KeepFreedMemoryUpTo(std::size_t bytes)
{
    const int kept = static_cast<int>(std::min(bytes, kLargestHeapBlock));
    ::mallopt(M_MMAP_THRESHOLD, kept);
    ::mallopt(M_TRIM_THRESHOLD, kept);
}

} // namespace Platform
