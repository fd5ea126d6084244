#include "proxy/HiddenIdentities.h"

#include "platform/FileIdentity.h"

#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace TealProxy::ProxyFunctions {

namespace {

namespace fs = std::filesystem;

struct Entry
{
    std::string name;
    FileKey key;
    bool folder = false;
};

struct Listing
{
    std::optional<Platform::FileIdentity> folder; // none: read again at the next search
    std::vector<Entry> entries;
};

enum class Found
{
    No,
    Yes,
    CannotTell,
};

// The listings of the last search; a search keeps only the folders it looked at.
std::mutex listingsMutex;
std::map<std::string, Listing>& KeptListings()
{
    static std::map<std::string, Listing> kept;
    return kept;
}

class Search
{
public:
    explicit Search(FileKey file) : file_(file) {}

    // The file among the folder's entries that pass the filter, and with below, in its subfolders.
    Found In(const fs::path& folder, const std::function<bool(const std::string&)>& filter, bool below,
             int depth = 0)
    {
        if (depth > kDeepestHiddenFolder) {
            return Found::CannotTell;
        }
        const Listing* listing = Read(folder);
        if (listing == nullptr) {
            return Found::CannotTell;
        }
        for (const Entry& entry : listing->entries) {
            if (entry.key.device == file_.device && entry.key.inode == file_.inode && filter(entry.name)) {
                return Found::Yes;
            }
        }
        if (!below) {
            return Found::No;
        }
        // The listing stays where it is while subfolders are read (a map's entries do not move).
        for (const Entry& entry : listing->entries) {
            if (!entry.folder) {
                continue;
            }
            const Found found = In(folder / entry.name, filter, true, depth + 1);
            if (found != Found::No) {
                return found;
            }
        }
        return Found::No;
    }

    // Keeps the listings looked at for the next search: all there are after a whole search, beside
    // the others after one that stopped early.
    void KeepListings(bool whole)
    {
        std::map<std::string, Listing>& kept = KeptListings();
        if (whole) {
            kept = std::move(seen_);
            return;
        }
        for (auto& [folder, listing] : seen_) {
            kept[folder] = std::move(listing);
        }
    }

private:
    // The folder's entries as they are now: kept ones while the folder's identity vouches for them,
    // else read again. A folder that is not there holds nothing; null when it cannot be read.
    const Listing* Read(const fs::path& folder)
    {
        const std::string key = folder.string();
        if (const auto read = seen_.find(key); read != seen_.end()) {
            return &read->second; // a folder named twice (two logs beside each other)
        }
        const std::optional<Platform::FileIdentity> now = Platform::IdentityOf(key);
        if (!now) {
            if (errno != ENOENT && errno != ENOTDIR) {
                return nullptr;
            }
            return &(seen_[key] = Listing{});
        }
        std::map<std::string, Listing>& kept = KeptListings();
        if (const auto found = kept.find(key); found != kept.end() && found->second.folder == *now) {
            return &(seen_[key] = std::move(found->second));
        }
        Listing listing{now, {}};
        std::error_code error;
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            struct stat status
            {
            };
            if (::lstat(entry->path().c_str(), &status) != 0) {
                if (errno == ENOENT) {
                    continue; // gone since it was listed
                }
                return nullptr;
            }
            listing.entries.push_back(Entry{entry->path().filename().string(),
                                            FileKey{status.st_dev, status.st_ino}, S_ISDIR(status.st_mode)});
        }
        if (error) {
            if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
                return &(seen_[key] = Listing{});
            }
            return nullptr;
        }
        // Only a folder whose times lie far enough back may vouch for its listing later: a change
        // within the same tick would leave them as they are.
        if (!Platform::IsSettled(*now)) {
            listing.folder.reset();
        }
        return &(seen_[key] = std::move(listing));
    }

    FileKey file_;
    std::map<std::string, Listing> seen_;
};

} // namespace

bool IsOrExtends(const std::string& name, const std::string& own)
{
    return name == own ||
           (name.size() > own.size() && name.compare(0, own.size(), own) == 0 && name[own.size()] == '.');
}

bool IsHiddenIdentity(FileKey file, const std::vector<fs::path>& folders, const std::vector<fs::path>& files)
{
    const std::lock_guard lock(listingsMutex);
    Search search(file);
    Found found = Found::No;
    for (const fs::path& hidden : files) {
        if (found == Found::No && !hidden.empty()) {
            const std::string own = hidden.filename().string();
            found = search.In(
                hidden.parent_path(), [&own](const std::string& name) { return IsOrExtends(name, own); },
                false);
        }
    }
    for (const fs::path& folder : folders) {
        if (found != Found::No || folder.empty()) {
            continue;
        }
        struct stat status
        {
        };
        if (::lstat(folder.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
            // A file where a hidden folder is named: hidden itself.
            found = status.st_dev == file.device && status.st_ino == file.inode ? Found::Yes : Found::No;
            continue;
        }
        found = search.In(
            folder, [](const std::string&) { return true; }, true);
    }
    search.KeepListings(found == Found::No);
    return found != Found::No;
}

} // namespace TealProxy::ProxyFunctions
