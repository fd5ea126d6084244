/*
 * Builds the front end's HTTP error exceptions and writes their log lines. The constructor forms
 * the "Error(<status>)" text and, when log is set, logs the reason as either a failure or a
 * refusal.
 */
#include "WebServer/Common/HttpException.h"

#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"

namespace TealProxy::HttpServer {

void LogRefusal(std::uint16_t status, const std::string& reason)
{
    ProgramLog::Log("request refused (" + std::to_string(status) + "): " + ProgramLog::LoggedText(reason));
}

HttpExceptImpl::HttpExceptImpl(const std::string& /*sourceFile*/, int /*line*/,
                               const std::string& /*function*/, bool log, std::uint16_t status,
                               const std::optional<std::string>& message, const std::string& detail)
    : status_(status), text_("Error(" + std::to_string(status) + ")")
{
    // The reason is message plus detail. With no message the detail is dropped too, and the text
    // stays "Error(<status>)".
    const std::string reason = message ? *message + detail : std::string();
    if (message) {
        text_ += " " + reason;
    }
    if (!log) {
        return;
    }
    // Only 5xx other than 503 count as failures: 500 goes to the "failure" line, while 503 and 400
    // both go to LogRefusal.
    if (status >= 500 && status != 503) {
        ProgramLog::Log("failure (" + std::to_string(status) + "): " + ProgramLog::LoggedText(reason));
    } else {
        LogRefusal(status, reason);
    }
}

ExplainedFailure::ExplainedFailure(const std::string& sourceFile, int line, const std::string& function,
                                   std::uint16_t status, const std::string& message)
    : HttpExceptImpl(sourceFile, line, function, true, status, message), message_(message)
{
}

void lostConnection()
{
    // Logged, since log is true, so it appears on the failure line at 500.
    throw HttpExceptImpl("HttpException", 45, "TealProxy::HttpServer::lostConnection", true, 500,
                         "Lost connection to server", "");
}

} // namespace TealProxy::HttpServer
