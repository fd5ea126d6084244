// The exception with which front-end code ends a request with an HTTP status; the HTTP server
// adapter turns it into the answer (status, text body).
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace TealProxy::HttpServer {

class HttpExceptImpl : public std::exception
{
public:
    // Text: "Error(<status>)", and " " + message + detail when a message is given.
    // With log set, also writes the line of LogRefusal with message + detail as the reason (for a
    // failure, 5xx but 503, "failure (<status>): " and the same). Where the error arose (source file,
    // line, function) is for the reader of the code, never the log's.
    HttpExceptImpl(const std::string& sourceFile, int line, const std::string& function, bool log,
                   std::uint16_t status, const std::optional<std::string>& message = std::nullopt,
                   const std::string& detail = {});

    const char* what() const noexcept override { return text_.c_str(); }
    std::uint16_t status() const noexcept { return status_; }

private:
    std::uint16_t status_;
    std::string text_;
};

// A failure whose message tells the browser what happened to its session and what to do: the
// answer keeps that message (with the reference of its log line), where the text of any other
// server failure is replaced by a fixed one. Logged as HttpExceptImpl logs.
class ExplainedFailure : public HttpExceptImpl
{
public:
    ExplainedFailure(const std::string& sourceFile, int line, const std::string& function,
                     std::uint16_t status, const std::string& message);

    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

// The log line of a refused request, written at every debug level: "request refused (<status>):
// <reason>". The reason says what was refused and why, in words; it is cut and escaped as outside
// text is (ProgramLog::LoggedText), so outside text may go into it as it came. It must hold no
// session key and no message text.
void LogRefusal(std::uint16_t status, const std::string& reason);

// Throws 500 "Lost connection to server" (logged); for any failed exchange with the engine.
[[noreturn]] void lostConnection();

} // namespace TealProxy::HttpServer
