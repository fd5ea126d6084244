/*
 * Pairs canonical paths with the platform's file identity, so that a later save can compare the
 * file now at a path with the one seen or looked at earlier. Every path comparison goes through
 * Canonical, so two spellings of one file compare equal.
 */
#include "proxy/document/SeenFile.h"

#include <filesystem>
#include <system_error>

namespace TealProxy {

namespace {

// weakly_canonical also accepts paths whose tail does not exist yet; on any error the path is used
// as given.
std::string Canonical(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

} // namespace

std::optional<SeenFile> SeeFile(const std::string& path)
{
    const std::optional<Platform::FileIdentity> identity = Platform::IdentityOf(path);
    if (!identity) {
        return std::nullopt;
    }
    return SeenFile{Canonical(path), *identity};
}

bool WrittenSince(const std::optional<SeenFile>& seen, const std::string& path)
{
    if (!seen || Canonical(path) != seen->path) {
        return false;
    }
    const std::optional<Platform::FileIdentity> now = Platform::IdentityOf(path);
    return now && *now != seen->identity;
}

LookedFile LookAt(const std::string& path)
{
    return LookedFile{Canonical(path), Platform::IdentityOf(path)};
}

std::optional<Platform::FileIdentity> FileToReplace(const std::vector<LookedFile>& looked,
                                                    const std::string& path)
{
    const std::string canonical = Canonical(path);
    // The first matching entry wins, and its identity is returned even when it is empty, without
    // looking at the disk again.
    for (const LookedFile& name : looked) {
        if (name.path == canonical) {
            return name.identity;
        }
    }
    return Platform::IdentityOf(path);
}

} // namespace TealProxy
