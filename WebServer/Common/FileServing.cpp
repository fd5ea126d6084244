#include "WebServer/Common/FileServing.h"

#include "WebServer/Common/ContentTypes.h"
#include "WebServer/Common/HttpException.h"
#include "WebServer/Common/TextHelpers.h"
#include "base/log/ProgramLog.h"
#include "platform/OpenBeneath.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// The last component of a path; "." when it ends with a separator.
std::string LastComponent(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) {
        return path;
    }
    return cut + 1 == path.size() ? "." : path.substr(cut + 1);
}

} // namespace

namespace TealProxy::HttpServer {

void readfile(std::string& contentType, std::ostream& out, const std::string& root,
              const std::vector<std::string>& components, const std::string& fileName)
{
    CopyOpenFileToStream(out, OpenServedFile(contentType, root, components, fileName));
}

TealProxy::UniqueFd OpenServedFile(std::string& contentType, const std::string& root,
                                   const std::vector<std::string>& components, const std::string& fileName)
{
    // The components are decoded before they were split, so "%2e%2e" and "..%2F" arrive as "..".
    // A NUL byte would cut the path short in the system call.
    const bool refused = std::any_of(components.begin(), components.end(), [](const std::string& c) {
        return c == ".." || c.find('\0') != std::string::npos;
    });
    if (refused) {
        std::string joined;
        JoinPath(joined, components);
        throw HttpExceptImpl("HelperFunctions", 338, "TealProxy::HttpServer::readfile", true, 400,
                             "Wrong Format ", joined);
    }

    std::string relative;
    JoinPath(relative, components);
    while (!relative.empty() && relative.front() == '/') {
        relative.erase(0, 1);
    }

    if (ProgramLog::DebugLevel() >= 2) {
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() + "return file: " + LastComponent(relative));
    }
    // Resolved beneath the root: a symbolic link inside it cannot lead out of it.
    TealProxy::UniqueFd file = Platform::OpenBeneath(root, relative, O_RDONLY | O_NONBLOCK);
    if (!file) {
        throw std::system_error(errno, std::generic_category(), "Could not open file");
    }

    const size_t dot = fileName.rfind('.');
    contentType = ContentTypeFor(dot == std::string::npos ? std::string() : fileName.substr(dot + 1));
    return file;
}

void CopyFileToStream(std::ostream& out, const std::string& path)
{
    // Non-blocking only for the open, so that a FIFO under the root cannot hang the request thread.
    const TealProxy::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.Valid()) {
        throw std::system_error(errno, std::generic_category(), "Could not open file");
    }
    CopyOpenFileToStream(out, file);
}

void RequireRegularFile(const TealProxy::UniqueFd& file, struct stat& status)
{
    if (!file.Valid()) {
        throw std::runtime_error("Could not open file");
    }
    if (::fstat(file.Get(), &status) != 0) {
        throw std::system_error(errno, std::generic_category(), "Could not open file");
    }
    if (!S_ISREG(status.st_mode)) {
        throw std::runtime_error("Could not open file: not a regular file");
    }
}

void CopyOpenFileToStream(std::ostream& out, const TealProxy::UniqueFd& file)
{
    struct stat status
    {
    };
    RequireRegularFile(file, status);
    char block[16384];
    for (;;) {
        const ssize_t got = ::read(file.Get(), block, sizeof block);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "File Read Error");
        }
        if (got == 0) {
            return;
        }
        out.write(block, got);
    }
}

} // namespace TealProxy::HttpServer
