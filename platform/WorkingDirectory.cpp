/*
 * Thin wrappers over getcwd and chdir throw TEAL::Exception with the errno source.
 * ScopedCurrentDirectory records the directory before changing it and restores it in its
 * destructor, which logs failures instead of throwing.
 */
#include "platform/WorkingDirectory.h"

#include "base/errors/Exception.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {
constexpr const char* sourceFile = "base_services_dll";
constexpr const char* revision = "$Revision: 1.6 $";

struct FreeDeleter
{
    void operator()(char* text) const { std::free(text); } // NOLINT(cppcoreguidelines-owning-memory)
};
} // namespace

std::string GetWorkingDirectory()
{
    // getcwd with a null buffer allocates one of the needed size with malloc, so FreeDeleter
    // releases it with free.
    const std::unique_ptr<char, FreeDeleter> directory(::getcwd(nullptr, 0));
    if (!directory) {
        throw TEAL::Exception(TEAL_CONTEXT(sourceFile, revision, 49), TEAL::LastErrnoErrorSource(),
                              "Failed to get current directory");
    }
    // Copied into the std::string before the unique_ptr frees the buffer.
    return directory.get();
}

void SetWorkingDirectory(const std::string& directory)
{
    if (::chdir(directory.c_str()) != 0) {
        throw TEAL::Exception(TEAL_CONTEXT(sourceFile, revision, 58), TEAL::LastErrnoErrorSource(),
                              "Failed to set current directory to '" + directory + "'");
    }
}

// previous_ is read before any change: if getcwd throws, nothing has changed. If the chdir throws,
// the destructor does not run, but the directory was never changed.
ScopedCurrentDirectory::ScopedCurrentDirectory(const std::string& newDirectory)
    : previous_(GetWorkingDirectory())
{
    // An empty name leaves the directory as it is; the destructor still changes back to previous_.
    if (!newDirectory.empty()) {
        SetWorkingDirectory(newDirectory);
    }
}

ScopedCurrentDirectory::~ScopedCurrentDirectory()
{
    // The outer catch keeps the destructor from throwing even if building or logging the report
    // itself throws.
    try {
        try {
            SetWorkingDirectory(previous_);
        } catch (TEAL::Exception& e) {
            e.AddInfo(TEAL_CONTEXT(sourceFile, revision, 74), "Failed to reset current directory");
            e.Log();
        } catch (const std::exception& e) {
            TEAL::LogContextMessage(sourceFile, revision, 74, e.what());
        }
    } catch (...) {
        // A destructor must not throw; nothing more can be reported here.
    }
}
