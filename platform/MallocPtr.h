// Owner of a block that a C function allocated with malloc and handed to its caller (getcwd,
// __cxa_demangle, the forms engine's texts): freed with free() when the owner goes.
#pragma once

#include <cstdlib>
#include <memory>

namespace Platform {

struct FreeBlock
{
    void operator()(void* block) const noexcept
    {
        std::free(block);
    } // NOLINT(cppcoreguidelines-owning-memory)
};

template <class T>
using MallocPtr = std::unique_ptr<T, FreeBlock>;

} // namespace Platform
