// The default error handler: report to the system log, throw for the *AndThrow forms.
#include "base/errors/ErrorHandler.h"

#include "base/log/SystemLog.h"

using SystemLog::syslog_printf;

namespace ErrorHandler {

namespace {

void WriteReport(const char* file, const char* revision, int line, const std::string& message)
{
    // A finished line: passed as an argument so that '%' in the message stays as it is.
    syslog_printf("%s", ReportLine(file, revision, line, message).c_str());
}

} // namespace

std::string ReportLine(const char* file, const char* revision, int line, const std::string& message)
{
    return std::string(file != nullptr ? file : "(null)") + " " +
           (revision != nullptr ? revision : "(null)") + " Line: " + std::to_string(line) + ": " + message;
}

void DefaultErrorHandler::Log(const TEAL::ExceptionContext& context, const std::string& message)
{
    WriteReport(context.file, context.revision, context.line, message);
}

void DefaultErrorHandler::LogSource(const char* file, const char* revision, int line,
                                    const std::string& message)
{
    WriteReport(file, revision, line, message);
}

void DefaultErrorHandler::LogAndThrow(const TEAL::ExceptionContext& context, const std::string& message)
{
    WriteReport(context.file, context.revision, context.line, message);
    throw TEAL::Exception(context, message, TEAL::Exception());
}

void DefaultErrorHandler::LogSourceAndThrow(const char* file, const char* revision, int line,
                                            const std::string& message)
{
    WriteReport(file, revision, line, message);
    // The record copies the texts, which may not outlive this call.
    throw TEAL::Exception(TEAL::ExceptionContext(file, revision, line), message, TEAL::Exception());
}

} // namespace ErrorHandler
