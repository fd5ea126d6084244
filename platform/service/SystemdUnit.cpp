// Unit-file text and the unit folder's file operations.
#include "platform/service/SystemdUnit.h"

#include "platform/FdWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Service {
namespace {

// An empty word needs quotes or it would vanish from the line; c <= 0x20 covers the blank, tab and
// other control bytes, and bytes of 0x80 and above pass unquoted.
bool NeedsQuotes(std::string_view word)
{
    if (word.empty()) {
        return true;
    }
    for (unsigned char c : word) {
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '\\' || c == ';') {
            return true;
        }
    }
    return false;
}

void AppendEscaped(std::string& out, unsigned char c, bool quoted)
{
    // '%' and '$' are doubled whether quoted or not; an unquoted word holds none of the other
    // special bytes, so they are copied as they are.
    switch (c) {
    case '%':
        out += "%%";
        return;
    case '$':
        out += "$$";
        return;
    default:
        break;
    }
    if (!quoted) {
        out += static_cast<char>(c);
        return;
    }
    switch (c) {
    case '"':
        out += "\\\"";
        break;
    case '\\':
        out += "\\\\";
        break;
    case '\n':
        out += "\\n";
        break;
    case '\t':
        out += "\\t";
        break;
    default:
        // Other control bytes become \x escapes: 0x01 gives "\x01", four characters plus the
        // terminator in hex.
        if (c < 0x20 || c == 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
}

// A path setting takes the rest of the line as it stands; only specifiers are expanded. A control
// character or a trailing backslash (a continued line) cannot be written at all.
std::string PathValue(std::string_view path)
{
    // Checked first: a trailing backslash would join the next line of the unit file to this
    // setting.
    if (!path.empty() && path.back() == '\\') {
        throw std::invalid_argument("path ends with a backslash");
    }
    std::string out;
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7f) {
            throw std::invalid_argument("path holds a control character");
        }
        // Only '%' is doubled: "/srv/100%" gives "/srv/100%%".
        if (c == '%') {
            out += '%';
        }
        out += static_cast<char>(c);
    }
    return out;
}

} // namespace

std::filesystem::path UnitFolder()
{
    const char* value = std::getenv(kUnitFolderVariable);
    // A set but empty variable falls back to the default folder.
    if (value != nullptr && *value != '\0') {
        return value;
    }
    return kDefaultUnitFolder;
}

std::string QuoteExecArgument(std::string_view word, bool alwaysQuote)
{
    // Example: "a b" gives "\"a b\"", and "x%y" stays unquoted as "x%%y".
    const bool quoted = alwaysQuote || NeedsQuotes(word);
    std::string out;
    if (quoted) {
        out += '"';
    }
    for (unsigned char c : word) {
        AppendEscaped(out, c, quoted);
    }
    if (quoted) {
        out += '"';
    }
    return out;
}

std::string RenderServiceUnit(const UnitDescription& unit)
{
    std::string execStart;
    for (std::size_t i = 0; i < unit.command.size(); ++i) {
        if (i > 0) {
            execStart += ' ';
        }
        // The program path is always quoted: {"/opt/tp", "--port", "8080"} gives
        // ExecStart="/opt/tp" --port 8080.
        execStart += QuoteExecArgument(unit.command[i], i == 0);
    }
    std::string text;
    text += "[Unit]\n";
    text += "Description=" + unit.description + "\n";
    text += "\n[Service]\n";
    text += "Type=simple\n";
    text += "ExecStart=" + execStart + "\n";
    if (!unit.workingDirectory.empty()) {
        // PathValue throws std::invalid_argument for an unwritable value; the exception reaches
        // the caller and no text is returned.
        text += "WorkingDirectory=" + PathValue(unit.workingDirectory.string()) + "\n";
    }
    if (unit.user.empty()) {
        // An account of its own, allocated for the run: the service serves untrusted browsers and
        // writes only to its state and log folders (and a private /tmp).
        text += "DynamicUser=yes\n";
    } else {
        // The user and both folder names pass through PathValue as well, so the same bytes are
        // refused there.
        text += "User=" + PathValue(unit.user) + "\n";
    }
    if (!unit.stateDirectory.empty()) {
        text += "StateDirectory=" + PathValue(unit.stateDirectory) + "\n";
    }
    if (!unit.logsDirectory.empty()) {
        text += "LogsDirectory=" + PathValue(unit.logsDirectory) + "\n";
    }
    // 0 leaves the line out and keeps the manager's default.
    if (unit.openFiles > 0) {
        text += "LimitNOFILE=" + std::to_string(unit.openFiles) + "\n";
    }
    // Stopping the unit kills every process in its control group, children included.
    text += "KillMode=control-group\n";
    if (unit.startAutomatically) {
        // The [Install] section only matters when the unit is enabled.
        text += "\n[Install]\nWantedBy=multi-user.target\n";
    }
    return text;
}

UnitFolderStore::UnitFolderStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path UnitFolderStore::UnitPath(std::string_view serviceName) const
{
    return folder_ / (std::string(serviceName) + ".service");
}

bool UnitFolderStore::IsManagerFolder() const
{
    // lexically_normal removes "." and repeated separators but keeps a trailing one, which the
    // loop strips, so "/etc/systemd/system/" matches; symlinks are not resolved, and size > 1
    // keeps "/" intact.
    std::string normal = folder_.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal == kDefaultUnitFolder;
}

int UnitFolderStore::CheckFolder(bool forWriting) const
{
    struct stat status
    {
    };
    // stat follows symlinks, so a link to a folder counts as a folder.
    if (::stat(folder_.c_str(), &status) != 0) {
        return errno;
    }
    if (!S_ISDIR(status.st_mode)) {
        return ENOTDIR;
    }
    // Adding an entry needs both write and search permission on the folder; access checks them for
    // the real user id.
    if (forWriting && ::access(folder_.c_str(), W_OK | X_OK) != 0) {
        return errno;
    }
    return 0;
}

int UnitFolderStore::Create(std::string_view serviceName, std::string_view text) const
{
    const std::filesystem::path path = UnitPath(serviceName);
    // O_EXCL makes an existing name fail with EEXIST instead of being overwritten, and with
    // O_NOFOLLOW a symlink at that name fails too; 0644 is reduced by the umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return errno;
    }
    // errno is taken right away, before close can change it.
    int error = Platform::WriteAll(fd, text.data(), text.size()) ? 0 : errno;
    // A close failure is reported only when the write succeeded, so the first error is the one
    // returned.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    // Only a file this call created is removed; a failure of unlink itself is ignored.
    if (error != 0) {
        ::unlink(path.c_str());
    }
    return error;
}

int UnitFolderStore::Find(std::string_view serviceName) const
{
    struct stat status
    {
    };
    // lstat finds a symlink under the unit's name even when its target is missing.
    if (::lstat(UnitPath(serviceName).c_str(), &status) != 0) {
        return errno;
    }
    return 0;
}

int UnitFolderStore::Remove(std::string_view serviceName) const
{
    // unlink removes a symlink itself, not its target; an absent file gives ENOENT.
    if (::unlink(UnitPath(serviceName).c_str()) != 0) {
        return errno;
    }
    return 0;
}

} // namespace Platform::Service
