/*
 * Turns the plug-in's option text into absolute Shared and Personal folders and a read-only flag.
 * OptionEnvironment::OfProcess gathers the folder of the binary holding this code (through dladdr
 * on a local function), the home folder and $XDG_CONFIG_HOME. ParsePluginOptions splits the text
 * and supplies the Personal default; ResolveFolder then expands home prefixes and anchors relative
 * folders at the library folder.
 */
#include "base/config/PluginOptions.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <pwd.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace TealConfig {
namespace {

std::string_view Trim(std::string_view text)
{
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::optional<std::string> HomeOfUser()
{
    // sysconf answers -1 when there is no fixed limit; 16384 bytes are then used.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry
    {
    };
    struct passwd* result = nullptr;
    // The effective user's entry is taken, and an empty home field counts as none.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir && *result->pw_dir) {
        return std::string(result->pw_dir);
    }
    return std::nullopt;
}

// Its address lies inside this binary, which is all dladdr needs to name that file.
void PluginAnchor() {}

// Expands "~" and "$HOME" and makes the folder absolute; nullopt (with error) when it cannot be.
std::optional<std::string> ResolveFolder(std::string_view text, const OptionEnvironment& environment,
                                         std::string& error)
{
    std::string folder(text);
    for (std::string_view prefix : {std::string_view("~"), std::string_view("$HOME")}) {
        // The prefix counts only alone or before '/': "~/cfg" with home "/home/u" becomes
        // "/home/u/cfg", while "~other" stays and is taken as relative.
        if (folder.starts_with(prefix) && (folder.size() == prefix.size() || folder[prefix.size()] == '/')) {
            if (!environment.home) {
                error = "no home folder for '" + folder + "'";
                return std::nullopt;
            }
            folder = *environment.home + folder.substr(prefix.size());
            break;
        }
    }
    std::filesystem::path path(folder);
    if (path.is_relative()) {
        path = std::filesystem::path(environment.libraryFolder) / path;
    }
    // lexically_normal removes "." and ".." textually, without touching the disk: "config/../keys"
    // ends in the library folder's "keys".
    return path.lexically_normal().string();
}

} // namespace

OptionEnvironment OptionEnvironment::OfProcess()
{
    OptionEnvironment environment;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&PluginAnchor), &info) != 0 && info.dli_fname) {
        std::error_code ec;
        // canonical resolves symbolic links; when that fails, the absolute path is used. If dladdr
        // fails, libraryFolder stays "" and relative folders stay relative.
        auto library = std::filesystem::canonical(info.dli_fname, ec);
        environment.libraryFolder =
            (ec ? std::filesystem::absolute(info.dli_fname, ec) : library).parent_path().string();
    }
    // Only an absolute $HOME is taken; otherwise the password database decides.
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        environment.home = home;
    } else {
        environment.home = HomeOfUser();
    }
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        environment.xdgConfigHome = xdg;
    }
    return environment;
}

std::optional<PluginOptions> ParsePluginOptions(const std::string& text, const OptionEnvironment& environment,
                                                std::string& error)
{
    std::optional<std::string> shared;
    std::optional<std::string> personal;
    PluginOptions options;
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t end = rest.find(';');
        // Entries are split at ';' and trimmed; empty ones, as in "Shared=x;;", are skipped.
        std::string_view entry = Trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (entry.empty()) {
            continue;
        }
        // The first '=' splits, so a value may hold '='; names compare case-sensitively, and a
        // repeated Shared or Personal keeps the last.
        size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            error = "option without '=': " + std::string(entry);
            return std::nullopt;
        }
        std::string_view name = Trim(entry.substr(0, equals));
        std::string_view value = Trim(entry.substr(equals + 1));
        if (name == "Shared" || name == "Personal") {
            if (value.empty()) {
                error = "empty folder for option " + std::string(name);
                return std::nullopt;
            }
            (name == "Shared" ? shared : personal) = std::string(value);
        } else if (name == "SharedReadOnly") {
            if (value != "0" && value != "1") {
                error = "SharedReadOnly must be 0 or 1";
                return std::nullopt;
            }
            options.sharedReadOnly = value == "1";
        } else {
            error =
                "unknown option \"" + std::string(name) + "\" (it takes Shared, Personal and SharedReadOnly)";
            return std::nullopt;
        }
    }
    // The Personal default is fixed before resolving, preferring $XDG_CONFIG_HOME to the home
    // folder.
    if (!personal) {
        if (environment.xdgConfigHome) {
            personal = *environment.xdgConfigHome + "/tealproxy";
        } else if (environment.home) {
            personal = *environment.home + "/.config/tealproxy";
        } else {
            error = "no home folder for the personal configuration";
            return std::nullopt;
        }
    }
    auto sharedFolder = ResolveFolder(shared.value_or("config"), environment, error);
    // Personal is resolved only after Shared succeeds, so error keeps the first fault.
    auto personalFolder = sharedFolder ? ResolveFolder(*personal, environment, error) : std::nullopt;
    if (!sharedFolder || !personalFolder) {
        return std::nullopt;
    }
    options.sharedFolder = *sharedFolder;
    options.personalFolder = *personalFolder;
    return options;
}

} // namespace TealConfig
