#include "proxy/ProxyApi.h"

#include <stdexcept>

namespace TealProxy::ProxyFunctions {

ProxyApi::ProxyApi(const ContextSettings& settings)
    : tempSessionDir_(settings.tempSessionDir), tempDir_(settings.tempDir),
      context_(std::make_unique<ProxyContext>(this, settings))
{
}

ProxyApi::~ProxyApi() = default;

std::string ProxyApi::call(const std::string& name, const std::string& arguments)
{
    return context_->CallProxyFunction(name, arguments);
}

void ProxyApi::setOption(const std::string& name, const std::string& value)
{
    context_->SetVariable(name, value);
}

void ProxyApi::clearOption(const std::string& name)
{
    context_->ClearVariable(name);
}

void ProxyApi::setDocument(const std::string& fileName, const std::string& content)
{
    context_->DocumentFileName() = fileName;
    context_->DocumentContent() = content;
}

// The document's output formats are built with the document model; until then the download and
// the e-mail export fail as every unfinished operation does.
void ProxyApi::getDocumentFormattedByFilename(std::string&, std::string&)
{
    throw std::runtime_error("not implemented: getDocumentFormattedByFilename");
}

void ProxyApi::getDocumentWithEncodedBinaryContent(std::string&, std::string&)
{
    throw std::runtime_error("not implemented: getDocumentWithEncodedBinaryContent");
}

ProxyApiImpl::AutoRecoverResult ProxyApi::saveAutoRecoverFile(const std::string& sessionId)
{
    return context_->SaveAutoRecoverFile(sessionId);
}

ProxyApiImpl::AutoRecoverResult ProxyApi::deleteAutoRecoverFile()
{
    return {context_->DeleteAutoRecoverFile(), true};
}

} // namespace TealProxy::ProxyFunctions
