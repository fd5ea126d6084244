#include "proxy/jsoncache/JsonCache.h"

#include "base/log/ProgramLog.h"
#include "platform/FdWrite.h"
#include "platform/FileIdentity.h"
#include "platform/TemporaryFile.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace TealProxy::ProxyFunctions {

namespace fs = std::filesystem;

namespace {

// The caches this process read, each with the identity its file had then: a cache whose file is
// unchanged is served from here instead of being read again.
struct Remembered
{
    Platform::FileIdentity identity;
    std::string text;
};
std::mutex g_rememberedMutex;
std::map<std::string, Remembered> g_remembered;
std::atomic<std::size_t> g_fileReads{0};

std::optional<std::string> RememberedText(const std::string& cache,
                                          const std::optional<Platform::FileIdentity>& identity)
{
    const std::lock_guard lock(g_rememberedMutex);
    const auto found = g_remembered.find(cache);
    if (!identity || found == g_remembered.end() || !(found->second.identity == *identity)) {
        return std::nullopt;
    }
    return found->second.text;
}

void Remember(const std::string& cache, const std::optional<Platform::FileIdentity>& identity,
              const std::string& text)
{
    const std::lock_guard lock(g_rememberedMutex);
    if (identity && Platform::IsSettled(*identity)) {
        g_remembered[cache] = Remembered{*identity, text};
    } else {
        g_remembered.erase(cache);
    }
}

void Forget(const std::string& cache)
{
    const std::lock_guard lock(g_rememberedMutex);
    g_remembered.erase(cache);
}

std::string NameOf(const fs::path& templatePath)
{
    return templatePath.filename().string();
}

// A new cache file, written beside the cache under a name of its own and then linked into place.
// link(2) fails when the target exists: a cache written meanwhile by another process stays. The
// temporary name is removed either way.
bool WriteLinked(const fs::path& folder, const std::string& text, const fs::path& target)
{
    Platform::TemporaryFile file((folder / ".jsoncache-").string());
    return file.Valid() && Platform::WriteAll(file.Fd(), text.data(), text.size()) &&
           ::fsync(file.Fd()) == 0 && ::fchmod(file.Fd(), 0644) == 0 &&
           (::link(file.Path().c_str(), target.c_str()) == 0 || errno == EEXIST);
}

bool IsObjectText(const std::string& text)
{
    if (text.size() < 3 || text.front() != '{' || text.back() != '}') {
        return false;
    }
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (!std::isspace(static_cast<unsigned char>(text[i]))) {
            return true;
        }
    }
    return false;
}

} // namespace

fs::path JsonCachePath(const fs::path& templatePath)
{
    if (templatePath.empty()) {
        throw JSONCacheException("Template path is empty.");
    }
    fs::path cache = templatePath;
    cache.replace_extension(".json");
    return cache;
}

bool JsonCacheExists(const fs::path& templatePath)
{
    if (templatePath.empty()) {
        return false;
    }
    std::error_code error;
    return fs::exists(fs::symlink_status(JsonCachePath(templatePath), error));
}

void WriteJsonCache(const std::string& text, const fs::path& templatePath)
{
    if (JsonCacheExists(templatePath)) {
        return;
    }
    const fs::path cache = JsonCachePath(templatePath);
    if (!WriteLinked(cache.parent_path().empty() ? fs::path(".") : cache.parent_path(), text, cache)) {
        ProgramLog::Log("Cannot write to json cache file: " + NameOf(templatePath) + ".");
    }
}

void DeleteJsonCache(const fs::path& templatePath)
{
    if (JsonCacheExists(templatePath)) {
        Forget(JsonCachePath(templatePath).string());
        fs::remove(JsonCachePath(templatePath));
    }
}

void ReadJsonCache(std::string& text, const fs::path& templatePath)
{
    const std::string missing =
        "Attempting to read non-existing json cache file: " + NameOf(templatePath) + ".";
    if (!JsonCacheExists(templatePath)) {
        ProgramLog::Log(missing);
        throw JSONCacheException(missing);
    }
    const std::string cachePath = JsonCachePath(templatePath).string();
    // The identity is taken before the read: a file changed in between is read again next time.
    const std::optional<Platform::FileIdentity> identity = Platform::IdentityOf(cachePath);
    std::optional<std::string> cache = RememberedText(cachePath, identity);
    if (!cache) {
        ++g_fileReads;
        std::ifstream in(cachePath, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (in) {
            cache = bytes.str();
        }
    }
    if (!cache || !IsObjectText(*cache) || text.empty()) {
        Forget(cachePath);
        std::error_code ignored;
        fs::remove(cachePath, ignored);
        const std::string bad = "Damaged json cache file removed: " + NameOf(templatePath) + ".";
        ProgramLog::Log(bad);
        throw JSONCacheException(bad);
    }
    Remember(cachePath, identity, *cache);
    // The reply's closing brace gives way to the cached members, without a second copy of the reply.
    text.pop_back();
    text.reserve(text.size() + cache->size());
    text += ',';
    text.append(*cache, 1);
}

std::size_t JsonCacheFileReads()
{
    return g_fileReads;
}

} // namespace TealProxy::ProxyFunctions
