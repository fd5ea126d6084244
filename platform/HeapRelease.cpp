#include "platform/HeapRelease.h"

#include <malloc.h>
#include <poll.h>

bool ReleaseFreedMemory(std::size_t minimumFreeBytes)
{
    const struct mallinfo2 info = ::mallinfo2();
    if (info.fordblks < minimumFreeBytes) {
        return false;
    }
    ::malloc_trim(0);
    return true;
}

bool ReleaseFreedMemoryWhenIdle(int descriptor, std::chrono::milliseconds idle, std::size_t minimumFreeBytes)
{
    pollfd input{descriptor, POLLIN, 0};
    // Input, a closed peer or an interrupted wait: the caller reads on and keeps the memory.
    if (::poll(&input, 1, static_cast<int>(idle.count())) != 0) {
        return false;
    }
    return ReleaseFreedMemory(minimumFreeBytes);
}
