/*
 * Reads a message file's bytes under a size limit and turns them into text. ReadBrowserFile opens
 * through OpenAllowed and the path overload opens by itself; both hand the descriptor to the
 * descriptor overload, which does every check and the reading. Any failure goes through Fail,
 * which logs the file's name and raises kReadFile with the reason as cause. MessageFileText
 * decodes the bytes, and when decoding fails it names a recognised non-text file kind where it
 * can.
 */
#include "proxy/load/MessageFile.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKey.h"
#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"
#include "base/text/TextDecoding.h"
#include "platform/UniqueFd.h"
#include "proxy/FileAccess.h"
#include "proxy/json/ProxyError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using TealConfig::ConfigKey;
using TealConfig::GetConfigInt;
using TealConfig::GetFileName;

namespace TealProxy::ProxyFunctions {

namespace {

// What a file is by the bytes it begins with, for the kinds a browser's file picker offers beside
// text: "" when it is none of them.
std::string_view KindOfNonTextFile(std::string_view bytes)
{
    static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
        {"%PDF-", "a PDF document"},
        {"\x89PNG\r\n\x1A\n", "a PNG image"},
        {"\xFF\xD8\xFF", "a JPEG image"},
        {"GIF8", "a GIF image"},
        {std::string_view("PK\x03\x04", 4), "a ZIP archive (an office document such as DOCX is one)"},
        {std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), "an old office document (DOC, XLS)"},
    };
    for (const auto& [start, kind] : kKinds) {
        if (bytes.starts_with(start)) {
            return kind;
        }
    }
    return {};
}

constexpr int kDefaultLimitMegabytes = 64;

// Only the file name is logged, through LoggedText, not the whole path.
[[noreturn]] void Fail(const std::string& path, const std::string& reason)
{
    ProgramLog::Log("Unable to load file: " + ProgramLog::LoggedText(GetFileName(path)) + ". (" + reason +
                    ")");
    ThrowProxyError(ErrorCode::kReadFile, reason);
}

} // namespace

std::uint64_t MessageFileSizeLimit()
{
    static const ConfigKey key(ConfigKey::Shared, "Engine/MaxMessageFileSize");
    const int megabytes = GetConfigInt(key, kDefaultLimitMegabytes);
    // A setting of zero or less falls back to the default, so the result is never zero: 64
    // megabytes gives 64 << 20 = 67108864 bytes.
    return static_cast<std::uint64_t>(megabytes > 0 ? megabytes : kDefaultLimitMegabytes) << 20U;
}

std::string ReadBrowserFile(const std::string& path, std::uint64_t limit)
{
    return ReadMessageFile(OpenAllowed(path, O_RDONLY | O_NONBLOCK), path, limit);
}

std::string ReadMessageFile(const std::string& path, std::uint64_t limit)
{
    // Non-blocking, so that opening a FIFO without a writer returns at once.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    return ReadMessageFile(file, path, limit);
}

std::string ReadMessageFile(const UniqueFd& file, const std::string& path, std::uint64_t limit)
{
    // A negative descriptor means the open failed, so errno still holds that open's reason.
    if (file.Get() < 0) {
        Fail(path, std::strerror(errno));
    }
    struct stat status
    {
    };
    if (::fstat(file.Get(), &status) != 0) {
        Fail(path, std::strerror(errno));
    }
    // Refuses FIFOs, devices, directories and sockets before any read, so a read can neither block
    // nor run without end.
    if (!S_ISREG(status.st_mode)) {
        Fail(path, "not a regular file");
    }
    // The size from fstat refuses an oversized file before a single byte is read or any memory is
    // reserved.
    if (static_cast<std::uint64_t>(status.st_size) > limit) {
        Fail(path, "the file is larger than " + std::to_string(limit) + " bytes");
    }
    std::string bytes;
    std::size_t done = 0;
    char chunk[65536];
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    // Reads in 64 KiB chunks until read returns 0; a read cut short by a signal (EINTR) is simply
    // tried again.
    while (true) {
        const ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail(path, std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
        // The limit is checked again on the bytes actually read, because the file may grow after
        // fstat.
        if (done > limit) { // grew since fstat
            Fail(path, "the file is larger than " + std::to_string(limit) + " bytes");
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    bytes.resize(done);
    return bytes;
}

std::string MessageFileText(std::string_view bytes)
{
    try {
        return TextConversion::DecodeTextFile(bytes);
    } catch (const TextConversion::UndecodableText& error) {
        // The decoder's reason is logged before the error is raised, whichever of the two errors
        // is raised.
        ProgramLog::Log(std::string("Unable to read a message file as text. (") + error.what() + ")");
        // A file of another kind, picked by mistake, is named as what it is: the line of a byte
        // no text holds would only puzzle.
        const std::string_view kind = KindOfNonTextFile(bytes);
        // An empty kind means the bytes begin like none of the listed formats.
        if (!kind.empty()) {
            ThrowProxyError(ErrorCode::kReadFile, "the file is " + std::string(kind) +
                                                      ", not a message text: open the message's own "
                                                      "text file (" +
                                                      error.what() + ")");
        }
        // For any other undecodable bytes the cause is the decoder's own message alone.
        ThrowProxyError(ErrorCode::kReadFile, error.what());
    }
}

} // namespace TealProxy::ProxyFunctions
