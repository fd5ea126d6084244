/*
 * Both functions look up the effective user with getpwuid_r into a buffer the caller owns. When
 * there is no entry, or the field is empty, they fall back to an environment variable.
 */
#include "platform/UserIdentity.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

// The password-database entry of the effective user, the texts kept in buffer; null when none.
passwd* LookUpEffectiveUser(passwd& entry, std::vector<char>& buffer)
{
    // sysconf answers -1 when the system sets no limit; 1024 is then the starting size.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    buffer.resize(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
    passwd* found = nullptr;
    for (;;) {
        const int result = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        // On ERANGE the buffer doubles up to 1 MiB (1024, 2048, … 1048576). Any other result,
        // including ERANGE at that size, ends the loop with found as getpwuid_r left it.
        if (result == ERANGE && buffer.size() < 1024UL * 1024UL) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        break;
    }
    return found;
}

std::string FromUserOrEnvironment(const char* fromDatabase, const char* variable)
{
    // An empty database field counts as absent.
    if (fromDatabase != nullptr && *fromDatabase != '\0') {
        return fromDatabase;
    }
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

} // namespace

std::string CurrentUserName()
{
    passwd entry{};
    std::vector<char> buffer;
    const passwd* found = LookUpEffectiveUser(entry, buffer);
    // buffer holds the strings found points to, so it must live until the copy into std::string is
    // made here.
    return FromUserOrEnvironment(found != nullptr ? found->pw_name : nullptr, "USER");
}

std::string CurrentUserHome()
{
    passwd entry{};
    std::vector<char> buffer;
    const passwd* found = LookUpEffectiveUser(entry, buffer);
    return FromUserOrEnvironment(found != nullptr ? found->pw_dir : nullptr, "HOME");
}

} // namespace Platform
