/*
 * Tests the shared-library records: loading one path twice returns the same record with a count of
 * two, each release lowers it, and only the last release unloads the library and sets the caller's
 * pointer to null. SharedLibraryReference releases when it is destroyed, a missing symbol is
 * cached after one failed lookup, failures give null with the path or symbol named in
 * LastErrorText, and GetModuleFilePath names the executable or a loaded module. The library is the
 * one built from TestLibrary.c at TEAL_TEST_LIBRARY.
 */
#include "platform/SharedLibrary.h"

#include "platform/ModulePath.h"

#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>

using Platform::GetLibrarySymbol;
using Platform::GetModuleFilePath;
using Platform::LastErrorText;
using Platform::LoadSharedLibrary;
using Platform::ReleaseSharedLibrary;
using Platform::SharedLibrary;
using Platform::SharedLibraryReference;

namespace {

bool IsLoaded(const char* path)
{
    // RTLD_NOLOAD only finds a library already loaded and never loads it; the reference it takes
    // is dropped at once so the check itself keeps nothing loaded.
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    ::dlclose(handle);
    return true;
}

TEST(SharedLibraryTest, SamePathSharesOneRecordUntilTheLastRelease)
{
    SharedLibrary* first = LoadSharedLibrary(TEAL_TEST_LIBRARY);
    ASSERT_NE(first, nullptr);
    SharedLibrary* second = LoadSharedLibrary(TEAL_TEST_LIBRARY);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->ReferenceCount(), 2);

    using Answer = int (*)();
    auto answer = reinterpret_cast<Answer>(GetLibrarySymbol(first, "teal_test_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);

    // The pointer is passed by reference and nulled only on the last release, so second still
    // points at the shared record.
    EXPECT_EQ(ReleaseSharedLibrary(second), 0);
    EXPECT_NE(second, nullptr) << "the holder stays while others hold the library";
    EXPECT_TRUE(IsLoaded(TEAL_TEST_LIBRARY));
    EXPECT_EQ(first->ReferenceCount(), 1);

    EXPECT_EQ(ReleaseSharedLibrary(first), 0);
    EXPECT_EQ(first, nullptr);
    // With the last holder gone, dlopen with RTLD_NOLOAD no longer finds the library.
    EXPECT_FALSE(IsLoaded(TEAL_TEST_LIBRARY));
}

TEST(SharedLibraryTest, AReferenceIsReleasedWithItsOwner)
{
    SharedLibraryReference first(LoadSharedLibrary(TEAL_TEST_LIBRARY));
    ASSERT_NE(first, nullptr);
    {
        const SharedLibraryReference second(LoadSharedLibrary(TEAL_TEST_LIBRARY));
        EXPECT_EQ(first->ReferenceCount(), 2);
    }
    EXPECT_EQ(first->ReferenceCount(), 1);
    // reset releases the last reference, as the destructor would.
    first.reset();
    EXPECT_FALSE(IsLoaded(TEAL_TEST_LIBRARY));
}

TEST(SharedLibraryTest, MissingSymbolIsLookedUpOnce)
{
    SharedLibrary* library = LoadSharedLibrary(TEAL_TEST_LIBRARY);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(GetLibrarySymbol(library, "no_such_symbol"), nullptr);
    EXPECT_NE(LastErrorText().find("no_such_symbol"), std::string::npos);
    // The second lookup is answered from the record's cache, which holds the one missing name as a
    // single entry.
    EXPECT_EQ(GetLibrarySymbol(library, "no_such_symbol"), nullptr);
    EXPECT_EQ(library->CachedSymbolCount(), 1u);
    EXPECT_EQ(ReleaseSharedLibrary(library), 0);
}

TEST(SharedLibraryTest, FailuresGiveNull)
{
    EXPECT_EQ(LoadSharedLibrary(""), nullptr);
    EXPECT_EQ(LoadSharedLibrary("/nonexistent/libnothing.so"), nullptr);
    EXPECT_NE(LastErrorText().find("libnothing.so"), std::string::npos);
    EXPECT_EQ(GetLibrarySymbol(nullptr, "teal_test_answer"), nullptr);
    SharedLibrary* none = nullptr;
    // Releasing a null record returns 0.
    EXPECT_EQ(ReleaseSharedLibrary(none), 0);
}

TEST(ModulePathTest, NamesTheExecutableAndLoadedLibraries)
{
    EXPECT_EQ(GetModuleFilePath(), std::filesystem::canonical("/proc/self/exe").string());

    SharedLibrary* library = LoadSharedLibrary(TEAL_TEST_LIBRARY);
    ASSERT_NE(library, nullptr);
    // Both sides go through canonical so the comparison does not depend on how TEAL_TEST_LIBRARY
    // is spelled.
    EXPECT_EQ(std::filesystem::canonical(GetModuleFilePath(library->Module())),
              std::filesystem::canonical(TEAL_TEST_LIBRARY));
    EXPECT_EQ(ReleaseSharedLibrary(library), 0);
}

} // namespace
