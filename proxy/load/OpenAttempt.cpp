/*
 * Records the context's document, pending template, file origin and the texts around the message
 * when constructed. The destructor puts them back unless a different document has become current,
 * so an open that ends without a new document leaves the session as it was.
 */
#include "proxy/load/OpenAttempt.h"

#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"

#include <utility>

namespace TealProxy::ProxyFunctions {

OpenAttempt::OpenAttempt(ProxyContext& context)
    : context_(context), document_(context.CurrentDocument()),
      pending_(context.CurrentTemplate()), origin_{context.DocumentFileName(), context.DocumentPath(),
                                                   context.DocumentFileSeen()},
      textBefore_(context.TextBefore()), textAfter_(context.TextAfter())
{
}

OpenAttempt::~OpenAttempt()
{
    if (context_.CurrentDocument() != document_) {
        return; // a new document opened: what the attempt set describes it
    }
    DocumentOrigin attempted{std::move(context_.DocumentFileName()), std::move(context_.DocumentPath()),
                             std::move(context_.DocumentFileSeen())};
    const auto& pending = context_.CurrentTemplate();
    // Only a template choice that arose during this attempt, not the one pending before, takes the
    // origin the attempt set.
    if (pending && pending != pending_) {
        pending->Origin() = std::move(attempted);
    }
    context_.DocumentFileName() = std::move(origin_.fileName);
    context_.DocumentPath() = std::move(origin_.path);
    context_.DocumentFileSeen() = std::move(origin_.seen);
    context_.TextBefore() = std::move(textBefore_);
    context_.TextAfter() = std::move(textAfter_);
}

} // namespace TealProxy::ProxyFunctions
