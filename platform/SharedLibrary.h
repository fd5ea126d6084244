// Reference-counted loading of shared libraries (the configuration plug-in) with a cache of looked-up
// symbols. One record per distinct path, shared by every caller that loads that path; all functions
// are safe to call from any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace Platform {

class SharedLibrary
{
public:
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The path exactly as the first caller gave it.
    const std::string& Name() const { return name_; }
    // The handle from dlopen (for GetModuleFilePath).
    void* Module() const { return module_; }
    // Callers that loaded the library and have not released it.
    int ReferenceCount() const;
    // Names looked up so far, failed look-ups included.
    std::size_t CachedSymbolCount() const;

private:
    SharedLibrary(std::string name, void* module) : name_(std::move(name)), module_(module) {}
    friend struct SharedLibraryAccess;

    const std::string name_;
    void* const module_;
};

// Loads the library (dlopen, RTLD_NOW | RTLD_LOCAL), or shares the record already loaded from the
// same path (compared exactly) and counts one more reference. Null for an empty path or when loading
// fails (LastErrorText says why).
SharedLibrary* LoadSharedLibrary(const std::string& path);

// The address of an exported name, or null. Every answer, null included, is cached, so a name is
// looked up in the library only once.
void* GetLibrarySymbol(SharedLibrary* library, const std::string& name);

// Drops one reference and clears the holder when it was the last one and the library was unloaded.
// Returns 0, or 1 when unloading failed (the record is kept).
int ReleaseSharedLibrary(SharedLibrary*& holder);

// Releases one reference: the deleter of SharedLibraryReference.
struct SharedLibraryRelease
{
    void operator()(SharedLibrary* library) const noexcept { ReleaseSharedLibrary(library); }
};

// Owner of one reference from LoadSharedLibrary, released when the owner goes; a failed unload
// keeps the record, as with ReleaseSharedLibrary.
using SharedLibraryReference = std::unique_ptr<SharedLibrary, SharedLibraryRelease>;

// The loader's description of this thread's last failed load, look-up or unload ("" when none).
std::string LastErrorText();

// Loads the library by name for a caller that cannot go on without it: std::runtime_error naming
// the library and the loader's reason when it cannot be loaded.
SharedLibraryReference RequireSharedLibrary(const std::string& name);

// An exported function of the library as its type: std::runtime_error naming the function and the
// loader's reason when the library has none.
template <typename Function>
Function RequireLibraryFunction(const SharedLibraryReference& library, const std::string& name)
{
    auto* function = reinterpret_cast<Function>(GetLibrarySymbol(library.get(), name));
    if (function == nullptr) {
        throw std::runtime_error(name + " cannot be found: " + LastErrorText());
    }
    return function;
}

// The same, into a function pointer of the caller's.
template <typename Function>
void RequireLibraryFunction(const SharedLibraryReference& library, const std::string& name,
                            Function& function)
{
    function = RequireLibraryFunction<Function>(library, name);
}

} // namespace Platform
