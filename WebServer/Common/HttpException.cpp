#include "WebServer/Common/HttpException.h"

#include "base/log/ProgramLog.h"

namespace TealProxy::HttpServer {
namespace {

// The last component of a source path, split at '/' and '\\'.
std::string BaseName(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

HttpExceptImpl::HttpExceptImpl(const std::string& sourceFile, int line, const std::string& function, bool log,
                               std::uint16_t status, const std::optional<std::string>& message,
                               const std::string& detail)
    : status_(status), text_("Error(" + std::to_string(status) + ")")
{
    const std::string tail = message ? " " + *message + detail : std::string();
    text_ += tail;
    if (log) {
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() + "error(" + std::to_string(status) + ") in " +
                                 function + "@" + BaseName(sourceFile) + ":" + std::to_string(line) + tail);
    }
}

ExplainedFailure::ExplainedFailure(const std::string& sourceFile, int line, const std::string& function,
                                   std::uint16_t status, const std::string& message)
    : HttpExceptImpl(sourceFile, line, function, true, status, message), message_(message)
{
}

void lostConnection()
{
    throw HttpExceptImpl("HttpException", 45, "TealProxy::HttpServer::lostConnection", true, 500,
                         "Lost connection to server", "");
}

} // namespace TealProxy::HttpServer
