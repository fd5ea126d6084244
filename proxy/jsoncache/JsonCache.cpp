#include "proxy/jsoncache/JsonCache.h"

#include "base/log/ProgramLog.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace TealProxy::ProxyFunctions {

namespace fs = std::filesystem;

namespace {

std::string NameOf(const fs::path& templatePath)
{
    return templatePath.filename().string();
}

// A file of our own in the folder; removed again unless it was linked into place.
class TemporaryFile
{
public:
    explicit TemporaryFile(const fs::path& folder)
    {
        std::string pattern = (folder / ".jsoncache-XXXXXX").string();
        fd_ = ::mkstemp(pattern.data());
        if (fd_ >= 0) {
            path_ = pattern;
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    bool Opened() const { return fd_ >= 0; }
    bool Write(const std::string& text)
    {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t written = ::write(fd_, text.data() + done, text.size() - done);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            done += static_cast<std::size_t>(written);
        }
        return ::fsync(fd_) == 0 && ::fchmod(fd_, 0644) == 0;
    }
    // link(2) fails when the target exists: a cache written meanwhile by another process stays.
    bool LinkTo(const fs::path& target) const
    {
        return ::link(path_.c_str(), target.c_str()) == 0 || errno == EEXIST;
    }

private:
    int fd_ = -1;
    std::string path_;
};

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
    TemporaryFile file(cache.parent_path().empty() ? fs::path(".") : cache.parent_path());
    if (!file.Opened() || !file.Write(text) || !file.LinkTo(cache)) {
        ProgramLog::Log("Cannot write to json cache file: " + NameOf(templatePath) + ".");
    }
}

void DeleteJsonCache(const fs::path& templatePath)
{
    if (JsonCacheExists(templatePath)) {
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
    std::ifstream in(JsonCachePath(templatePath), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string cache = bytes.str();
    if (!in || !IsObjectText(cache) || text.empty()) {
        std::error_code ignored;
        fs::remove(JsonCachePath(templatePath), ignored);
        const std::string bad = "Damaged json cache file removed: " + NameOf(templatePath) + ".";
        ProgramLog::Log(bad);
        throw JSONCacheException(bad);
    }
    cache[0] = ',';
    text.replace(text.size() - 1, 1, cache);
}

} // namespace TealProxy::ProxyFunctions
