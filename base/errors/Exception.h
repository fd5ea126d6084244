// The in-house exception: a shared chain of records (throw site, optional system error, message),
// newest first, that can be annotated on the way out and written to the system log.
#pragma once

#include "base/errors/ErrorSource.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace TEAL {

// The throw site. The texts are literals at the throw sites; every record copies them, so a
// context built from short-lived texts is safe too. A null text is logged as "(null)".
struct ExceptionContext
{
    const char* file = nullptr;     // source file tag, e.g. "ConfigLoader"
    const char* revision = nullptr; // the file's revision text, e.g. "$Revision: 1.4 $"
    int line = 0;

    constexpr ExceptionContext() = default;
    constexpr ExceptionContext(const char* fileTag, const char* revisionText, int lineNo)
        : file(fileTag), revision(revisionText), line(lineNo)
    {
    }
};

// Shorthand for a throw site: TEAL_CONTEXT("ConfigLoader", "$Revision: 1.4 $", 57).
#define TEAL_CONTEXT(fileTag, revisionText, lineNo)                                                          \
    (::TEAL::ExceptionContext{(fileTag), (revisionText), (lineNo)})

class Exception : public std::exception
{
public:
    // One immutable record of a chain. Records are shared between copies of an exception,
    // possibly on different threads; shared_ptr keeps the count atomic.
    class Info
    {
    public:
        Info(const ExceptionContext& context, ErrorSource source, const std::string& message,
             std::shared_ptr<const Info> next);
        virtual ~Info() = default;
        Info(const Info&) = delete;
        Info& operator=(const Info&) = delete;

        virtual const char* GetMessage() const noexcept { return message_.c_str(); }
        // Logs the older records first, then this one, one "%s %s %d: %s" line each.
        virtual void Log() const;

        const char* File() const noexcept { return file_ ? file_->c_str() : nullptr; }
        const char* Revision() const noexcept { return revision_ ? revision_->c_str() : nullptr; }
        int Line() const noexcept { return line_; }
        const ErrorSource& Source() const noexcept { return source_; }
        const std::shared_ptr<const Info>& Next() const noexcept { return next_; }

    private:
        std::optional<std::string> file_;
        std::optional<std::string> revision_;
        int line_;
        std::shared_ptr<const Info> next_;
        ErrorSource source_;
        std::string message_;
    };

    // No chain: what() is "No error", Log() writes nothing.
    Exception() noexcept = default;
    Exception(const Exception&) noexcept = default; // shares the chain
    Exception& operator=(const Exception&) noexcept = default;
    ~Exception() override = default;

    // New record {context, no source, message} on top of the inner exception's chain.
    Exception(const ExceptionContext& context, const std::string& message,
              const Exception& inner = Exception());
    // New record {context, source, M + ": " + S} on top of the inner exception's chain.
    Exception(const ExceptionContext& context, const ErrorSource& source, const std::string& message,
              const Exception& inner = Exception());

    const char* what() const noexcept override;
    // Writes the whole chain to the system log, oldest record first.
    virtual void Log() const;
    // Puts a new record {context, message} on top; the old head becomes its next record.
    // Nothing in the program calls it yet.
    void AddInfo(const ExceptionContext& context, const std::string& message);

    // The newest record, or null for a default-constructed exception.
    const std::shared_ptr<const Info>& Head() const noexcept { return head_; }

private:
    std::shared_ptr<const Info> head_;
};

// An exception kind that differs from its base only in type, so handlers can pick one kind.
template <class Tag, class Base = Exception>
class DerivedException : public Base
{
public:
    using Base::Base;
    DerivedException() noexcept = default;
};

struct IOExceptionType
{
};
struct NotFoundExceptionType
{
};
struct PermissionExceptionType
{
};

using IOException = DerivedException<IOExceptionType, Exception>;
using NotFoundException = DerivedException<NotFoundExceptionType, Exception>;
using PermissionException = DerivedException<PermissionExceptionType, Exception>;

// Writes "%s %s %d: %s" to the system log; a null text is written as "(null)".
void LogContextMessage(const char* file, const char* revision, int line, const char* text);

} // namespace TEAL

namespace Forms {
struct WrongTypeExceptionType
{
};
using WrongTypeException = TEAL::DerivedException<WrongTypeExceptionType, TEAL::Exception>;
} // namespace Forms
