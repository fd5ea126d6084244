#include "proxy/FileAccess.h"

#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"
#include "platform/OpenBeneath.h"
#include "platform/PathInside.h"
#include "proxy/HiddenIdentities.h"
#include "proxy/json/ProxyError.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace TealProxy::ProxyFunctions {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOutsideRoots = "the path lies outside the folders open to browsers";
constexpr const char* kLeavesRoot = "the path leads out of its folder through a symbolic link";

std::mutex policyMutex;
FileAccessPolicy& Policy()
{
    static FileAccessPolicy policy;
    return policy;
}

bool EndsWith(const std::string& text, std::string_view tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

using Platform::PathLiesIn;
using Platform::ResolvedPath;
// Whether path is the file or one named like it plus a suffix: its lock or a rotated copy.
bool IsOrExtendsFile(const fs::path& path, const fs::path& file)
{
    return path.parent_path() == file.parent_path() &&
           ProxyFunctions::IsOrExtends(path.filename().string(), file.filename().string());
}

fs::path BaseOf(const FileAccessPolicy& policy)
{
    if (!policy.base.empty()) {
        return policy.base;
    }
    std::error_code error;
    return fs::current_path(error);
}

// Why a path is out of reach: the reason the browser is told (no server folder in it) and what
// only the log adds (the folders concerned). An empty reason: the path passes.
struct Refusal
{
    std::string reason;
    std::string detail;
};

// Why the normalised path is out of reach: outside every root, inside a hidden folder or on a
// hidden file.
Refusal RootsRule(const std::string& text, const FileAccessPolicy& policy)
{
    const fs::path base = BaseOf(policy);
    const fs::path path = ResolvedPath(fs::path(text).is_absolute() ? fs::path(text) : base / text);
    const auto inside = [&](const fs::path& folder) {
        return !folder.empty() &&
               PathLiesIn(path, ResolvedPath(folder.is_absolute() ? folder : base / folder));
    };
    const auto hiddenFile = [&](const fs::path& file) {
        return !file.empty() && IsOrExtendsFile(path, ResolvedPath(file.is_absolute() ? file : base / file));
    };
    if (std::none_of(policy.roots.begin(), policy.roots.end(), inside)) {
        Refusal refusal{kOutsideRoots, ":"};
        for (const fs::path& root : policy.roots) {
            if (!root.empty()) {
                refusal.detail += " \"" + root.string() + "\"";
            }
        }
        if (policy.base.empty()) {
            refusal.reason += " (no home folder is set)";
        }
        return refusal;
    }
    // The browser learns nothing of where the hidden folders and files lie: only the log tells them
    // from the rest of the outside.
    if (std::any_of(policy.hidden.begin(), policy.hidden.end(), inside)) {
        return {kOutsideRoots, " (the auto-recover or temporary folder)"};
    }
    if (std::any_of(policy.hiddenFiles.begin(), policy.hiddenFiles.end(), hiddenFile)) {
        return {kOutsideRoots, " (one of the program's logs)"};
    }
    return {};
}

bool InsideRoots(const std::string& text, const FileAccessPolicy& policy)
{
    return RootsRule(text, policy).reason.empty();
}

// A control character in a name (a tab, a line end) makes a file that no listing shows as it is
// and that no browser can name again as it was sent: a carriage return would reach the disk as the
// line feed every text argument's line ends become.
std::optional<unsigned char> ControlCharacterIn(const std::string& path)
{
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte > 0 && byte < 0x20) || byte == 0x7f) {
            return byte;
        }
    }
    return std::nullopt;
}

// The rule that refuses the path (an empty reason when the path passes).
Refusal RefusalRule(const std::string& path, const FileAccessPolicy& policy)
{
    if (policy.limited) {
        if (path.find("..\\") != std::string::npos || path.find("../") != std::string::npos ||
            EndsWith(path, "..")) {
            return {"the path climbs out of its folder with \"..\"", ""};
        }
        if (path.find('\0') != std::string::npos) {
            return {"the path holds a NUL byte", ""};
        }
    }
    if (const std::optional<unsigned char> control = ControlCharacterIn(path)) {
        char code[8];
        std::snprintf(code, sizeof code, "U+%04X", *control);
        return {std::string("the path holds the control character ") + code + ", which no file name holds",
                ""};
    }
    if (!policy.limited) {
        return {};
    }
    return RootsRule(path, policy);
}

// A step tests may run between a check and what it guards.
class TestHook
{
public:
    void Set(std::function<void()> hook)
    {
        const std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }
    void Run()
    {
        std::function<void()> hook;
        {
            const std::lock_guard lock(mutex_);
            hook = hook_;
        }
        if (hook) {
            hook();
        }
    }

private:
    std::mutex mutex_;
    std::function<void()> hook_;
};

TestHook& OpenHook()
{
    static TestHook hook;
    return hook;
}

TestHook& BeforeWriteHook()
{
    static TestHook hook;
    return hook;
}

// The path the kernel gives for an open descriptor; empty when it cannot tell (or the file is gone).
std::string DescriptorPath(int fd)
{
    std::array<char, 4096> target{};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size() || target[0] != '/') {
        return {};
    }
    const std::string path(target.data(), static_cast<std::size_t>(length));
    return path.ends_with(" (deleted)") ? std::string() : path;
}

// Whether the open file is one of the hidden files (or a file in a hidden folder) under another
// name: a hard link in the browsers' area to a log is refused by the file's identity, as its own
// name is by its path. Only a file with more than one name can be one; one that cannot be examined
// counts as one.
bool IsHiddenUnderAnotherName(int fd, const FileAccessPolicy& policy)
{
    struct stat opened
    {
    };
    if (::fstat(fd, &opened) != 0) {
        return true; // cannot tell
    }
    if (S_ISDIR(opened.st_mode) || opened.st_nlink <= 1) {
        return false;
    }
    const fs::path base = BaseOf(policy);
    const auto resolved = [&base](const std::vector<fs::path>& paths) {
        std::vector<fs::path> result;
        for (const fs::path& path : paths) {
            if (!path.empty()) {
                result.push_back(Platform::ResolvedPath(path.is_absolute() ? path : base / path));
            }
        }
        return result;
    };
    return IsHiddenIdentity(FileKey{opened.st_dev, opened.st_ino}, resolved(policy.hidden),
                            resolved(policy.hiddenFiles));
}

} // namespace

void SetFileAccessPolicy(FileAccessPolicy policy)
{
    const std::lock_guard lock(policyMutex);
    Policy() = std::move(policy);
}

FileAccessPolicy GetFileAccessPolicy()
{
    const std::lock_guard lock(policyMutex);
    return Policy();
}

bool LimitedFileAccess()
{
    const std::lock_guard lock(policyMutex);
    return Policy().limited;
}

void CheckPathTraversal(const std::string& path)
{
    CheckPathTraversal(path, GetFileAccessPolicy());
}

void CheckPathTraversal(const std::string& path, const FileAccessPolicy& policy)
{
    if (const Refusal refusal = RefusalRule(path, policy); !refusal.reason.empty()) {
        RefuseFileAccess(refusal.reason, path, refusal.detail);
    }
}

namespace {

// OpenAllowed with the policy read once by the caller.
UniqueFd OpenChecked(const std::string& path, int flags, mode_t mode, const FileAccessPolicy& policy)
{
    const fs::path base = BaseOf(policy);
    const fs::path absolute = fs::path(path).is_absolute() ? fs::path(path) : base / path;
    CheckPathTraversal(path, policy);
    if (!policy.limited) {
        return UniqueFd(::open(absolute.c_str(), flags | O_CLOEXEC, mode));
    }
    const fs::path resolved = ResolvedPath(absolute);
    OpenHook().Run();
    for (const fs::path& root : policy.roots) {
        if (root.empty()) {
            continue;
        }
        const fs::path folder = ResolvedPath(root.is_absolute() ? root : base / root);
        if (!PathLiesIn(resolved, folder)) {
            continue;
        }
        const fs::path relative = resolved.lexically_relative(folder);
        UniqueFd file = Platform::OpenBeneath(
            folder.string(), relative.empty() || relative == "." ? std::string(".") : relative.string(),
            flags, static_cast<int>(mode));
        if (!file) {
            if (errno == EXDEV) {
                RefuseFileAccess(kLeavesRoot, path);
            }
            return file;
        }
        // What was opened may differ from what was checked (a link changed meanwhile, inside the
        // root): the descriptor itself must not be in a hidden folder or a hidden file.
        const std::string opened = DescriptorPath(file.Get());
        if (opened.empty() || !InsideRoots(opened, policy)) {
            RefuseFileAccess(kLeavesRoot, path);
        }
        if (IsHiddenUnderAnotherName(file.Get(), policy)) {
            RefuseFileAccess("it is another name of one of the program's logs or hidden files", path);
        }
        return file;
    }
    RefuseFileAccess(kOutsideRoots, path);
}

} // namespace

UniqueFd OpenAllowed(const std::string& path, int flags, mode_t mode)
{
    return OpenChecked(path, flags, mode, GetFileAccessPolicy());
}

UniqueFd OpenFolderToWrite(const std::string& path)
{
    const FileAccessPolicy policy = GetFileAccessPolicy();
    const fs::path file(path);
    UniqueFd folder = OpenChecked(file.parent_path().string(), O_PATH | O_DIRECTORY, 0, policy);
    if (!folder || !policy.limited) {
        return folder;
    }
    // The folder opened may not be the one checked (a link changed meanwhile, inside the root): the
    // file is judged by the name it gets in that folder, so that a folder swapped onto the one that
    // holds a log cannot lead the write onto the log or a rotated copy of it. (A file already at
    // that name is not looked at: the write replaces the name, never the file behind it.)
    const std::string opened = DescriptorPath(folder.Get());
    if (opened.empty() || !InsideRoots((fs::path(opened) / file.filename()).string(), policy)) {
        RefuseFileAccess(kLeavesRoot, path);
    }
    BeforeWriteHook().Run();
    return folder;
}

void SetOpenAllowedHook(std::function<void()> hook)
{
    OpenHook().Set(std::move(hook));
}

void SetBeforeWriteHook(std::function<void()> hook)
{
    BeforeWriteHook().Set(std::move(hook));
}

bool PathAllowed(const std::string& path)
{
    return RefusalRule(path, GetFileAccessPolicy()).reason.empty();
}

void RefuseFileAccess(const std::string& reason, const std::string& path, const std::string& detail)
{
    ProgramLog::Log("File operation refused (" + reason + detail + "): " + ProgramLog::LoggedText(path));
    ThrowProxyError(ErrorCode::kRelativePath, reason);
}

std::string AbsolutePath(const std::string& path, const std::string& base)
{
    const fs::path p(path);
    if (p.is_absolute()) {
        return path;
    }
    if (base.empty()) {
        std::error_code error;
        return fs::absolute(p, error).string();
    }
    return (fs::path(base) / p).string();
}

} // namespace TealProxy::ProxyFunctions
