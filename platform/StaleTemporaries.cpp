#include "platform/StaleTemporaries.h"

#include <cctype>
#include <ctime>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSuffixLength = 6; // the XXXXXX of mkostemp

std::int64_t Seconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec);
}

// The entry is this user's, not a link, and it was last changed before the limit.
bool OwnAndOldEnough(const fs::path& path, std::int64_t limit, bool& folder)
{
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) != 0 || info.st_uid != ::geteuid()) {
        return false;
    }
    folder = S_ISDIR(info.st_mode);
    if (!folder && !S_ISREG(info.st_mode)) {
        return false;
    }
    // A write in progress moves the modification time with every block it writes.
    return Seconds(info.st_mtim) < limit;
}

// A folder is still being filled while anything directly in it changed lately.
bool ContentOldEnough(const fs::path& folder, std::int64_t limit)
{
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        struct stat info
        {
        };
        if (::lstat(it->path().c_str(), &info) != 0) {
            continue;
        }
        if (Seconds(info.st_mtim) >= limit) {
            return false;
        }
    }
    return !error;
}

} // namespace

bool IsHiddenTemporaryName(std::string_view name, const std::function<bool(std::string_view target)>& target)
{
    // "." + at least one character + "." + suffix
    if (name.size() < kSuffixLength + 3 || name.front() != '.' ||
        name[name.size() - kSuffixLength - 1] != '.') {
        return false;
    }
    for (const char c : name.substr(name.size() - kSuffixLength)) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return target(name.substr(1, name.size() - kSuffixLength - 2));
}

std::size_t RemoveStaleTemporaries(const fs::path& folder,
                                   const std::function<bool(std::string_view name)>& ours)
{
    const std::int64_t limit =
        static_cast<std::int64_t>(std::time(nullptr)) -
        static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(kStaleAfter).count());
    std::vector<fs::path> stale;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path path = it->path();
        bool isFolder = false;
        if (ours(path.filename().string()) && OwnAndOldEnough(path, limit, isFolder) &&
            (!isFolder || ContentOldEnough(path, limit))) {
            stale.push_back(path);
        }
    }
    std::size_t removed = 0;
    for (const fs::path& path : stale) {
        std::error_code ignored;
        if (fs::remove_all(path, ignored) > 0 && !ignored) {
            ++removed;
        }
    }
    return removed;
}

} // namespace Platform
