// Loads the built plug-in through the shared-library loader, as the program does, and gives tests
// a scratch folder and small helpers over the raw table.
#pragma once

#include "base/config/ConfigModuleApi.h"
#include "platform/SharedLibrary.h"
#include "tests/support/ScratchFolder.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace TealConfigTest {

inline std::vector<std::string>& LoggedLines()
{
    // A function-local static, so one list serves every test; PluginFixture::SetUp clears it.
    static std::vector<std::string> lines;
    return lines;
}

// The log callback handed to Init records each formatted line. vsnprintf truncates any message
// longer than the 2048-byte buffer.
inline int CaptureLog(const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    LoggedLines().emplace_back(buffer);
    return 0;
}

// The built plug-in, kept loaded for the whole test program.
inline Platform::SharedLibrary* PluginLibrary()
{
    // The library is loaded once, on first use. A failed load records a test failure but still
    // caches a null pointer.
    static Platform::SharedLibrary* library = [] {
        Platform::SharedLibrary* loaded =
            Platform::LoadSharedLibrary(TEAL_BINARY_DIR "/bin/libtealconfig.so");
        EXPECT_NE(loaded, nullptr) << Platform::LastErrorText();
        return loaded;
    }();
    return library;
}

inline const FormsConfigModuleV1& PluginTable()
{
    // The symbol is looked up once and dereferenced without a null check, so every caller relies
    // on the library having loaded.
    static const auto* table = static_cast<const FormsConfigModuleV1*>(
        Platform::GetLibrarySymbol(PluginLibrary(), FCFG_TABLE_SYMBOL));
    return *table;
}

// The optional batch table; null when the library lacks it.
inline const FormsConfigBatchV1* PluginBatchTable()
{
    // Unlike the main table, this lookup is repeated on every call.
    return static_cast<const FormsConfigBatchV1*>(
        Platform::GetLibrarySymbol(PluginLibrary(), FCFG_BATCH_SYMBOL));
}

class PluginFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = TestSupport::MakeScratchFolder("tealconfig-test");
        // The log is cleared before NewHandle, so any lines written by Init belong to this test.
        LoggedLines().clear();
        handle_ = NewHandle();
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Options() const { return "Shared=" + Shared() + ";Personal=" + Personal(); }
    std::string Shared() const { return folder_ + "/shared"; }
    std::string Personal() const { return folder_ + "/personal"; }

    // A handle with nothing cached, as a freshly started process would have.
    void* NewHandle(const std::string& options = "") const
    {
        void* handle = nullptr;
        int rc =
            PluginTable().Init(options.empty() ? Options().c_str() : options.c_str(), CaptureLog, &handle);
        // Any result other than FCFG_OK gives nullptr, which SetUp asserts against.
        return rc == FCFG_OK ? handle : nullptr;
    }

    // The path must outlive the record.
    static FcfgKey Key(const char* path, int32_t scope = FCFG_SCOPE_SHARED)
    {
        // Value-initialised so that every field not set below is zero.
        FcfgKey key{};
        key.scope = scope;
        key.path = path;
        return key;
    }

    int WriteInt(void* handle, const std::string& path, int32_t value,
                 int32_t scope = FCFG_SCOPE_SHARED) const
    {
        FcfgKey key = Key(path.c_str(), scope);
        FcfgValue v{};
        v.type = FCFG_TYPE_INT;
        v.v.i = value;
        return PluginTable().Write(handle, &key, &v);
    }

    int WriteText(void* handle, const std::string& path, const std::string& value,
                  int32_t scope = FCFG_SCOPE_SHARED) const
    {
        FcfgKey key = Key(path.c_str(), scope);
        // The copy gives v.v.s a pointer into a string owned here, which stays alive through the
        // Write call.
        std::string copy = value;
        FcfgValue v{};
        v.type = FCFG_TYPE_TEXT;
        v.v.s = copy.data();
        return PluginTable().Write(handle, &key, &v);
    }

    // Only the field matching type is filled: i for an integer, s for text. The type is recorded
    // even when rc is not FCFG_OK.
    struct ReadResult
    {
        int rc;
        int32_t type;
        int32_t i;
        std::string s;
    };

    ReadResult Read(void* handle, const std::string& path, int32_t scope = FCFG_SCOPE_SHARED) const
    {
        FcfgKey key = Key(path.c_str(), scope);
        FcfgValue v{};
        ReadResult result{PluginTable().Read(handle, &key, &v), v.type, 0, {}};
        if (result.rc == FCFG_OK && v.type == FCFG_TYPE_INT) {
            result.i = v.v.i;
        } else if (result.rc == FCFG_OK && v.type == FCFG_TYPE_TEXT) {
            // The text is copied out before FreeValue, which is expected to release it and reset
            // v.v.s to null.
            result.s = v.v.s;
            EXPECT_EQ(PluginTable().FreeValue(handle, &v), FCFG_OK);
            EXPECT_EQ(v.v.s, nullptr);
        }
        return result;
    }

    std::string folder_;
    void* handle_ = nullptr;
};

} // namespace TealConfigTest
