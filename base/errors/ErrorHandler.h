// Reporting interface for components that report failures through their host, and the
// system's handler that writes reports to the system log (and throws for the *AndThrow forms).
#pragma once

#include "base/errors/Exception.h"

#include <string>

namespace ErrorHandler {

// Never deleted through this interface, hence the protected non-virtual destructor.
class IErrorHandler
{
public:
    virtual void Log(const TEAL::ExceptionContext& context, const std::string& message) = 0;
    virtual void LogSource(const char* file, const char* revision, int line, const std::string& message) = 0;
    virtual void LogAndThrow(const TEAL::ExceptionContext& context, const std::string& message) = 0;
    virtual void LogSourceAndThrow(const char* file, const char* revision, int line,
                                   const std::string& message) = 0;

protected:
    IErrorHandler() = default;
    IErrorHandler(const IErrorHandler&) = default;
    IErrorHandler& operator=(const IErrorHandler&) = default;
    ~IErrorHandler() = default;
};

// Report line: file + " " + revision + " Line: " + line + ": " + message, written to the system
// log as it stands ('%' in the message is not a format directive).
class DefaultErrorHandler final : public IErrorHandler
{
public:
    void Log(const TEAL::ExceptionContext& context, const std::string& message) override;
    void LogSource(const char* file, const char* revision, int line, const std::string& message) override;
    // Both throw TEAL::Exception(context, message) after logging.
    [[noreturn]] void LogAndThrow(const TEAL::ExceptionContext& context, const std::string& message) override;
    [[noreturn]] void LogSourceAndThrow(const char* file, const char* revision, int line,
                                        const std::string& message) override;
};

// The report line without writing it; "(null)" stands for an absent text.
std::string ReportLine(const char* file, const char* revision, int line, const std::string& message);

} // namespace ErrorHandler
