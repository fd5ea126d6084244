#include "platform/HeapRelease.h"

#include <malloc.h>

bool ReleaseFreedMemory(std::size_t minimumFreeBytes)
{
    const struct mallinfo2 info = ::mallinfo2();
    if (info.fordblks < minimumFreeBytes) {
        return false;
    }
    ::malloc_trim(0);
    return true;
}
