// Whole-file reading and writing through a temporary file.
#include "proxy/document/FileText.h"

#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"
#include "base/text/TextDecoding.h"
#include "platform/FdWrite.h"
#include "platform/StaleTemporaries.h"
#include "platform/TemporaryFile.h"
#include "platform/UniqueFd.h"
#include "proxy/FileAccess.h"
#include "proxy/json/JsonUtil.h"
#include "proxy/json/ProxyError.h"
#include "proxy/load/MessageFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace TealProxy {

namespace fs = std::filesystem;

namespace {

std::string FileNamePart(const std::string& path)
{
    return fs::path(path).filename().string();
}

std::string SystemText(int error)
{
    return error != 0 ? std::strerror(error) : std::string("Success");
}

[[noreturn]] void Fail(const char* what, int code, const std::string& path, const std::string& streamText,
                       int error)
{
    const std::string system = SystemText(error);
    ProgramLog::Log(std::string(what) + ": " + ProgramLog::LoggedText(FileNamePart(path)) + ". (" +
                    streamText + " / " + system + ")");
    ThrowProxyError(code, system);
}

// The folder a write goes into, as the one who asked for it knows it: with limited access below the
// home folder (the server's own paths are no browser's business), else as it is.
std::string FolderShown(const std::string& path)
{
    const fs::path folder = fs::path(path).parent_path();
    const ProxyFunctions::FileAccessPolicy policy = ProxyFunctions::GetFileAccessPolicy();
    if (policy.limited && !policy.base.empty()) {
        const fs::path below = folder.lexically_relative(policy.base);
        if (!below.empty() && *below.begin() != "..") {
            return below == "." ? std::string("the home folder")
                                : "\"" + below.string() + "\" in the home folder";
        }
    }
    return "\"" + (folder.empty() ? std::string(".") : folder.string()) + "\"";
}

// A write that failed: logged as every file failure is, and answered naming the folder it was
// meant for, so that a folder the program may not write into is told apart from a full disk.
[[noreturn]] void FailToWrite(const std::string& path, const std::string& streamText, int error)
{
    const std::string system = SystemText(error);
    ProgramLog::Log("Unable to save file: " + ProgramLog::LoggedText(FileNamePart(path)) + ". (" +
                    streamText + " / " + system + ")");
    ThrowProxyError(ErrorCode::kWriteFile, "cannot write in " + FolderShown(path) + ": " + system);
}

// Read without changing it: umask() would briefly change it for every thread of the process.
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            try {
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
            } catch (const std::exception&) {
                break;
            }
        }
    }
    return 022;
}

} // namespace

std::string ReadFileText(const std::string& path, bool raw)
{
    std::ifstream in;
    in.exceptions(std::ios::failbit | std::ios::badbit);
    std::string text;
    try {
        errno = 0;
        in.open(path, std::ios::binary);
        std::ostringstream out;
        // An empty file sets failbit on the copy; its content is the empty text.
        if (in.peek() != std::char_traits<char>::eof()) {
            out << in.rdbuf();
        }
        text = out.str();
    } catch (const std::ios::failure& error) {
        Fail("Unable to load file", ErrorCode::kReadFile, path, error.what(), errno);
    }
    return raw ? text : TextConversion::NormaliseLineEnds(text);
}

namespace {

// How the written file takes its name: replacing whatever is there, or only where nothing is.
enum class Placement
{
    Replace,
    CreateOnly,
};

// Writes the bytes under `name` in the folder the descriptor holds, never following a link at that
// name: the rename replaces whatever is there, or with CreateOnly puts the file in place only where
// the name is free (false when it is taken: nothing written). Every step goes through the
// descriptor (the sweep of stale temporaries through its /proc/self/fd entry), never through the
// folder's path. The mode is that of a regular file there, else the umask's.
bool PutInFolder(int folderFd, const std::string& name, std::string_view bytes, const std::string& shownPath,
                 Placement placement)
{
    mode_t mode = 0666;
    struct stat existing = {};
    if (::fstatat(folderFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 07777;
    } else {
        mode &= ~CurrentUmask();
    }
    // Temporaries of this very file left by a save killed part way go first. Only this file's:
    // the folder is the user's, and another hidden name in it may be the user's own.
    Platform::RemoveStaleTemporaries("/proc/self/fd/" + std::to_string(folderFd),
                                     [&name](std::string_view entry) {
                                         return Platform::IsHiddenTemporaryName(
                                             entry, [&name](std::string_view of) { return of == name; });
                                     });
    Platform::TemporaryFile temporary(folderFd, Platform::TemporaryFile::HiddenPrefixBeside(name));
    if (!temporary.Valid()) {
        FailToWrite(shownPath, "cannot create a temporary file", errno);
    }
    int error = ::fchmod(temporary.Fd(), mode) == 0 ? 0 : errno;
    if (error == 0 && !Platform::WriteAll(temporary.Fd(), bytes.data(), bytes.size())) {
        error = errno;
    }
    if (error == 0 && ::fsync(temporary.Fd()) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = temporary.Close();
    }
    if (error == 0) {
        error = placement == Placement::Replace ? temporary.RenameTo(name) : temporary.CreateAs(name);
    }
    if (error == EEXIST && placement == Placement::CreateOnly) {
        return false;
    }
    if (error != 0) {
        FailToWrite(shownPath, "write failed", error);
    }
    return true;
}

// The file's own path: a symbolic link at it is followed, so that the link keeps pointing where it did.
fs::path LinkTarget(const std::string& path)
{
    fs::path target(path);
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        target = fs::weakly_canonical(target, ec);
        if (ec) {
            Fail("Unable to save file", ErrorCode::kWriteFile, path, "unresolvable link", ec.value());
        }
    }
    return target;
}

bool PutFile(const std::string& path, std::string_view bytes, Placement placement)
{
    const fs::path target = LinkTarget(path);
    const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const UniqueFd folder(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        FailToWrite(path, "cannot open the folder", errno);
    }
    return PutInFolder(folder.Get(), target.filename().string(), bytes, path, placement);
}

bool PutAllowedFile(const std::string& path, std::string_view bytes, Placement placement)
{
    if (!ProxyFunctions::LimitedFileAccess()) {
        return PutFile(path, bytes, placement);
    }
    ProxyFunctions::CheckPathTraversal(path);
    const fs::path target =
        LinkTarget(ProxyFunctions::AbsolutePath(path, ProxyFunctions::GetFileAccessPolicy().base.string()));
    // The file's own name is checked too (hidden files), then only its folder is opened, beneath
    // its root, the file judged again where that folder puts it, and replaced within that descriptor.
    ProxyFunctions::CheckPathTraversal(target.string());
    const UniqueFd folder = ProxyFunctions::OpenFolderToWrite(target.string());
    if (!folder) {
        FailToWrite(path, "cannot open the folder", errno);
    }
    return PutInFolder(folder.Get(), target.filename().string(), bytes, path, placement);
}

} // namespace

std::string ReadAllowedFileText(const std::string& path, bool raw)
{
    std::string text = ProxyFunctions::ReadBrowserFile(path, ProxyFunctions::MessageFileSizeLimit());
    return raw ? text : TextConversion::NormaliseLineEnds(text);
}

void WriteFileText(const std::string& path, std::string_view bytes)
{
    PutFile(path, bytes, Placement::Replace);
}

void WriteAllowedFileText(const std::string& path, std::string_view bytes)
{
    PutAllowedFile(path, bytes, Placement::Replace);
}

bool CreateAllowedFileText(const std::string& path, std::string_view bytes)
{
    return PutAllowedFile(path, bytes, Placement::CreateOnly);
}

std::string JoinPaths(const std::string& first, const std::string& second, const std::string& third)
{
    std::string result;
    for (const std::string* part : {&first, &second, &third}) {
        if (part->empty()) {
            continue;
        }
        if (result.empty()) {
            result = *part;
            continue;
        }
        const bool endsWithSeparator = result.back() == '/';
        const bool startsWithSeparator = part->front() == '/';
        if (endsWithSeparator && startsWithSeparator) {
            result += part->substr(1);
        } else if (endsWithSeparator || startsWithSeparator) {
            result += *part;
        } else {
            result += "/" + *part;
        }
    }
    return result;
}

std::string JoinPathPair(const std::string& first, const std::string& second)
{
    return JoinPaths(first, second, std::string());
}

} // namespace TealProxy
