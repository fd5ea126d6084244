/*
 * Keeps one process-wide record per loaded path in a list guarded by a single mutex. Loading a
 * path already in the list only counts one more reference; otherwise dlopen makes a new record
 * with a count of 1. Symbol look-ups are answered from a per-record cache and reach dlsym only on
 * a miss. Releasing lowers the count, and at zero the library is closed and its record erased.
 * Loader errors are kept per thread, so LastErrorText reads the calling thread's last failure.
 */
#include "platform/SharedLibrary.h"

#include <algorithm>
#include <dlfcn.h>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace Platform {

namespace {

std::mutex& LoaderMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Per thread, so a failure on one thread never overwrites the text another thread is about to
// read; a later success leaves it unchanged.
thread_local std::string lastError;

void RememberLoaderError()
{
    // dlerror returns the pending message and clears it, or returns null when there is none.
    const char* text = ::dlerror();
    lastError = text != nullptr ? text : "unknown dynamic loader error";
}

} // namespace

// The mutable parts of a record, reached only with the loader mutex held.
struct SharedLibraryAccess
{
    struct State
    {
        // Starts at 1 for the caller whose load created the record.
        int count = 1;
        std::map<std::string, void*, std::less<>> symbols;
    };

    struct Entry
    {
        std::unique_ptr<SharedLibrary> library;
        State state;
    };

    static std::list<Entry>& Libraries()
    {
        static std::list<Entry> libraries;
        return libraries;
    }

    // Matches by address, so a pointer that did not come from Load finds nothing, and the callers
    // answer 0 or null.
    static std::list<Entry>::iterator Find(const SharedLibrary* library)
    {
        auto& libraries = Libraries();
        return std::find_if(libraries.begin(), libraries.end(),
                            [library](const Entry& entry) { return entry.library.get() == library; });
    }

    // The caller must hold LoaderMutex. Paths are compared exactly, so "./a.so" and "a.so" get two
    // records and two references to the loader.
    static SharedLibrary* Load(const std::string& path)
    {
        auto& libraries = Libraries();
        for (Entry& entry : libraries) {
            if (entry.library->Name() == path) {
                ++entry.state.count;
                return entry.library.get();
            }
        }
        // RTLD_NOW resolves every symbol here, so a library with unresolved names fails at load
        // rather than at its first call; RTLD_LOCAL keeps its symbols from resolving libraries
        // loaded later.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            RememberLoaderError();
            return nullptr;
        }
        // SharedLibrary's constructor is private, and friendship lets only this struct build one.
        libraries.push_front(Entry{std::unique_ptr<SharedLibrary>(new SharedLibrary(path, module)), State{}});
        return libraries.front().library.get();
    }
};

int SharedLibrary::ReferenceCount() const
{
    const std::lock_guard lock(LoaderMutex());
    const auto entry = SharedLibraryAccess::Find(this);
    return entry == SharedLibraryAccess::Libraries().end() ? 0 : entry->state.count;
}

std::size_t SharedLibrary::CachedSymbolCount() const
{
    const std::lock_guard lock(LoaderMutex());
    const auto entry = SharedLibraryAccess::Find(this);
    return entry == SharedLibraryAccess::Libraries().end() ? 0 : entry->state.symbols.size();
}

SharedLibrary* LoadSharedLibrary(const std::string& path)
{
    if (path.empty()) {
        return nullptr;
    }
    const std::lock_guard lock(LoaderMutex());
    return SharedLibraryAccess::Load(path);
}

void* GetLibrarySymbol(SharedLibrary* library, const std::string& name)
{
    if (library == nullptr || name.empty()) {
        return nullptr;
    }
    const std::lock_guard lock(LoaderMutex());
    const auto entry = SharedLibraryAccess::Find(library);
    if (entry == SharedLibraryAccess::Libraries().end()) {
        return nullptr;
    }
    auto& symbols = entry->state.symbols;
    if (const auto cached = symbols.find(name); cached != symbols.end()) {
        return cached->second;
    }
    ::dlerror();
    // The dlerror call just before clears any stale message, so the text RememberLoaderError reads
    // belongs to this look-up.
    void* address = ::dlsym(library->Module(), name.c_str());
    if (address == nullptr) {
        RememberLoaderError();
    }
    // Null answers are cached as well, so a missing name reaches dlsym only once per record.
    symbols.emplace(name, address);
    return address;
}

int ReleaseSharedLibrary(SharedLibrary*& holder)
{
    if (holder == nullptr) {
        return 0;
    }
    const std::lock_guard lock(LoaderMutex());
    auto& libraries = SharedLibraryAccess::Libraries();
    const auto entry = SharedLibraryAccess::Find(holder);
    if (entry == libraries.end()) {
        return 0;
    }
    // This guard keeps the count from going below zero.
    if (entry->state.count > 0) {
        --entry->state.count;
    }
    // Other holders remain: the library stays loaded and the holder keeps its pointer.
    if (entry->state.count > 0) {
        return 0;
    }
    if (::dlclose(holder->Module()) != 0) {
        RememberLoaderError();
        return 1;
    }
    libraries.erase(entry);
    holder = nullptr;
    return 0;
}

std::string LastErrorText()
{
    return lastError;
}

// The reference releases its count when it is destroyed; on the throw path it holds null and
// releases nothing.
SharedLibraryReference RequireSharedLibrary(const std::string& name)
{
    SharedLibraryReference library(LoadSharedLibrary(name));
    if (!library) {
        throw std::runtime_error(name + " cannot be loaded: " + LastErrorText());
    }
    return library;
}

} // namespace Platform
