// Parsing of mountinfo lines and the holding-mount decision.
#include "platform/mount/MountTable.h"

#include "platform/FileRead.h"

#include <charconv>
#include <system_error>

namespace Platform::Mount {
namespace {

// Skips leading blanks, returns the next blank-free word and moves line past it. At the end it
// returns an empty view, which ends ParseMountInfo's option loop.
std::string_view NextField(std::string_view& line)
{
    std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    std::size_t end = line.find(' ');
    std::string_view field = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return field;
}

bool ToInt(std::string_view text, int& value)
{
    // The whole field must be digits: "12x" fails because end stops before the 'x'.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool IsOctal(char c)
{
    return c >= '0' && c <= '7';
}

// The kernel writes blank, tab, newline and backslash in paths as "\ooo".
std::string Unescape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && IsOctal(text[i + 1]) && IsOctal(text[i + 2]) &&
            IsOctal(text[i + 3])) {
            // Three octal digits give one byte; for example "\040" is 0*64 + 4*8 + 0 = 32, a
            // blank.
            out +=
                static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Whether `mountPoint` is `path` itself or one of its leading folders.
bool Holds(std::string_view mountPoint, std::string_view path)
{
    // The root mount holds every absolute path.
    if (mountPoint == "/") {
        return !path.empty() && path.front() == '/';
    }
    if (path.substr(0, mountPoint.size()) != mountPoint) {
        return false;
    }
    // The match must end at a folder boundary, so "/home" holds "/home" and "/home/a" but not
    // "/homes".
    return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

} // namespace

MountTable ParseMountInfo(std::string_view text)
{
    MountTable table;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        // "<id> <parent> <major:minor> <root> <mount point> <options> ..."
        MountEntry entry;
        std::string_view id = NextField(line);
        std::string_view parent = NextField(line);
        NextField(line);
        NextField(line);
        std::string_view mountPoint = NextField(line);
        // Lines with no mount point or non-numeric ids are skipped, so a truncated or malformed
        // line drops only itself.
        if (mountPoint.empty() || !ToInt(id, entry.id) || !ToInt(parent, entry.parentId)) {
            continue;
        }
        entry.mountPoint = Unescape(mountPoint);
        // "... <options> [optional fields] - <file-system type> <source> <super options>"
        for (std::string_view field = NextField(line); !field.empty(); field = NextField(line)) {
            if (field == "-") {
                entry.fsType = NextField(line);
                break;
            }
        }
        table.push_back(std::move(entry));
    }
    return table;
}

std::string ReadMountInfo()
{
    try {
        // When the file cannot be read, the empty text gives an empty table, so MountHolding finds
        // nothing and HoldingMountGone answers false.
        return ReadWholeFile("/proc/self/mountinfo");
    } catch (const std::system_error&) {
        return {};
    }
}

std::optional<MountEntry> MountHolding(const MountTable& table, std::string_view path)
{
    std::optional<MountEntry> best;
    for (const MountEntry& entry : table) {
        // The longest holding mount point wins, because it is the innermost. On equal length, the
        // entry listed later replaces the earlier one.
        if (Holds(entry.mountPoint, path) && (!best || entry.mountPoint.size() >= best->mountPoint.size())) {
            best = entry;
        }
    }
    return best;
}

bool IsUserMount(const MountEntry& entry)
{
    for (std::string_view place : {"/media/", "/run/media/", "/mnt/"}) {
        if (entry.mountPoint.starts_with(place)) {
            return true;
        }
    }
    // Prefixes, so "nfs4" also matches "nfs".
    for (std::string_view type : {"nfs", "cifs", "smb3", "fuse.sshfs"}) {
        if (entry.fsType.starts_with(type)) {
            return true;
        }
    }
    return false;
}

bool HoldingMountGone(const MountTable& before, const MountTable& after, std::string_view path)
{
    std::optional<MountEntry> holder = MountHolding(before, path);
    // The root mount is never reported gone, and neither is a path that no mount held.
    if (!holder || holder->mountPoint == "/") {
        return false;
    }
    for (const MountEntry& entry : after) {
        // Compared by mount id, not by path: a mount point unmounted and mounted again gets a new
        // id and counts as gone.
        if (entry.id == holder->id) {
            return false;
        }
    }
    return true;
}

} // namespace Platform::Mount
