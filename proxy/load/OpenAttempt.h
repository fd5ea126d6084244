// One attempt to open a message as the session's new document (loadMessage, loadMessageFromFile).
// The attempt may set the context's file name, path and seen file and the texts around the
// message as it goes; when it ends without a new document (refused, not identified, a template
// choice left to the browser, an error) the document open before and all that describes it stay as
// they were, and a template choice left pending takes what the attempt set, for the document the
// browser's pick makes.
#pragma once

#include "proxy/document/SeenFile.h"

#include <memory>
#include <string>

namespace TealProxy {
class ProxyDocument;
class ProxyTemplate;
} // namespace TealProxy

namespace TealProxy::ProxyFunctions {

class ProxyContext;

class OpenAttempt
{
public:
    explicit OpenAttempt(ProxyContext& context);
    ~OpenAttempt();
    OpenAttempt(const OpenAttempt&) = delete;
    OpenAttempt& operator=(const OpenAttempt&) = delete;

private:
    ProxyContext& context_;
    std::shared_ptr<ProxyDocument> document_;
    std::shared_ptr<ProxyTemplate> pending_;
    DocumentOrigin origin_;
    std::string textBefore_;
    std::string textAfter_;
};

} // namespace TealProxy::ProxyFunctions
