// The exception chain and its log output.
#include "base/errors/Exception.h"

#include "base/log/SystemLog.h"

#include <utility>
#include <vector>

using SystemLog::syslog_printf;

namespace TEAL {

namespace {

// A null context text stays absent rather than becoming an empty string, so File() and Revision()
// return null and LogContextMessage writes "(null)".
std::optional<std::string> Copy(const char* text)
{
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

} // namespace

// Members are set in declaration order, and source_ is declared before message_, so message_ reads
// the text already moved into source_; reading the parameter source there would see a moved-from
// value.
Exception::Info::Info(const ExceptionContext& context, ErrorSource source, const std::string& message,
                      std::shared_ptr<const Info> next)
    : file_(Copy(context.file)), revision_(Copy(context.revision)), line_(context.line),
      next_(std::move(next)), source_(std::move(source)),
      message_(ComposeSourceMessage(message, source_.text))
{
}

void Exception::Info::Log() const
{
    // Iterate rather than recurse: the chain may be long, and logging must not overflow the stack.
    std::vector<const Info*> chain;
    for (const Info* record = this; record != nullptr; record = record->next_.get()) {
        chain.push_back(record);
    }
    // Reverse order puts the oldest record, the innermost cause, first: a chain headed outer, then
    // middle, then inner logs inner, middle, outer.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        LogContextMessage((*it)->File(), (*it)->Revision(), (*it)->Line(), (*it)->GetMessage());
    }
}

// inner.head_ is shared, not rebuilt, so the inner exception and its copies keep their chain as it
// was.
Exception::Exception(const ExceptionContext& context, const std::string& message, const Exception& inner)
    : head_(std::make_shared<const Info>(context, ErrorSource{}, message, inner.head_))
{
}

Exception::Exception(const ExceptionContext& context, const ErrorSource& source, const std::string& message,
                     const Exception& inner)
    : head_(std::make_shared<const Info>(context, source, message, inner.head_))
{
}

const char* Exception::what() const noexcept
{
    return head_ ? head_->GetMessage() : "No error";
}

void Exception::Log() const
{
    if (head_) {
        head_->Log();
    }
}

void Exception::AddInfo(const ExceptionContext& context, const std::string& message)
{
    // The old head moves into the new record as its next link; other copies still point at that
    // old head and, since records are immutable, keep their own message and chain.
    head_ = std::make_shared<const Info>(context, ErrorSource{}, message, std::move(head_));
}

void LogContextMessage(const char* file, const char* revision, int line, const char* text)
{
    syslog_printf("%s %s %d: %s", file != nullptr ? file : "(null)",
                  revision != nullptr ? revision : "(null)", line, text != nullptr ? text : "(null)");
}

} // namespace TEAL
