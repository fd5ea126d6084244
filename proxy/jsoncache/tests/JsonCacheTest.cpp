// The template JSON cache: naming, merge, write-once, damaged and missing caches.
#include "proxy/jsoncache/JsonCache.h"

#include "proxy/tests/ProxyTestSupport.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace TealProxy::ProxyFunctions {
namespace {

namespace fs = std::filesystem;

TEST(JsonCache, Naming)
{
    EXPECT_EQ(JsonCachePath("/t/abc.tlx"), "/t/abc.json");
    EXPECT_EQ(JsonCachePath("/t/abc"), "/t/abc.json");
    EXPECT_EQ(JsonCachePath("/t/a.b.tlx"), "/t/a.b.json");
    EXPECT_THROW(JsonCachePath(""), JSONCacheException);
    EXPECT_FALSE(JsonCacheExists(""));
    EXPECT_THROW(WriteJsonCache("{}", ""), JSONCacheException);
    EXPECT_NO_THROW(DeleteJsonCache(""));
}

TEST(JsonCache, WriteOnceThenMerge)
{
    ProxyTest::ScratchFolder folder;
    const fs::path tmpl = folder.Path() / "abc.tlx";
    WriteJsonCache(R"({"x":2,"y":3})", tmpl);
    WriteJsonCache(R"({"z":9})", tmpl); // an existing cache stays as it is
    EXPECT_EQ(ProxyTest::FileText(folder.Path() / "abc.json"), R"({"x":2,"y":3})");
    std::string text = R"({"a":1})";
    ReadJsonCache(text, tmpl);
    EXPECT_EQ(text, R"({"a":1,"x":2,"y":3})");
    // Only the cache is left in the folder: no temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
    DeleteJsonCache(tmpl);
    EXPECT_FALSE(JsonCacheExists(tmpl));
}

TEST(JsonCache, ReadOnceUntilItsFileChanges)
{
    ProxyTest::ScratchFolder folder;
    const fs::path tmpl = folder.Path() / "abc.tlx";
    const auto merged = [&] {
        std::string text = R"({"a":1})";
        ReadJsonCache(text, tmpl);
        return text;
    };
    // A file only just written is read every time: its times may not show a write in the same tick.
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
    WriteJsonCache(R"({"x":2})", tmpl);
    settle();
    const std::size_t before = JsonCacheFileReads();
    EXPECT_EQ(merged(), R"({"a":1,"x":2})");
    EXPECT_EQ(merged(), R"({"a":1,"x":2})");
    EXPECT_EQ(JsonCacheFileReads(), before + 1);

    // Rewritten in place with the same size, and replaced by another file: both are read again.
    std::ofstream(folder.Path() / "abc.json", std::ios::trunc) << R"({"x":3})";
    EXPECT_EQ(merged(), R"({"a":1,"x":3})");
    settle();
    DeleteJsonCache(tmpl);
    WriteJsonCache(R"({"y":4})", tmpl);
    EXPECT_EQ(merged(), R"({"a":1,"y":4})");
    EXPECT_EQ(JsonCacheFileReads(), before + 3);
}

TEST(JsonCache, MissingAndDamagedCachesThrow)
{
    ProxyTest::ScratchFolder folder;
    const fs::path tmpl = folder.Path() / "abc.tlx";
    std::string text = R"({"a":1})";
    EXPECT_THROW(ReadJsonCache(text, tmpl), JSONCacheException);
    EXPECT_NE(ProxyTest::FileText(ProxyTest::Environment::LogPath())
                  .find("Attempting to read non-existing json cache file: abc.tlx."),
              std::string::npos);
    for (const char* damaged : {"", "{", "{}", "[1]"}) {
        std::ofstream(folder.Path() / "abc.json") << damaged;
        EXPECT_THROW(ReadJsonCache(text, tmpl), JSONCacheException) << damaged;
        EXPECT_FALSE(JsonCacheExists(tmpl)) << damaged;
        EXPECT_EQ(text, R"({"a":1})");
    }
}

TEST(JsonCache, UnwritableFolderIsOnlyLogged)
{
    EXPECT_NO_THROW(WriteJsonCache("{\"x\":1}", "/nonexistent-folder-for-the-cache/abc.tlx"));
    EXPECT_NE(ProxyTest::FileText(ProxyTest::Environment::LogPath())
                  .find("Cannot write to json cache file: abc.tlx."),
              std::string::npos);
}

} // namespace
} // namespace TealProxy::ProxyFunctions
