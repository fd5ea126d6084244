/*
 * Forwards each per-session interface call to the context this object owns, or, for the two
 * document fetches, to the document download helpers.
 */
#include "proxy/ProxyApi.h"

#include "proxy/output/DocumentDownload.h"

namespace TealProxy::ProxyFunctions {

// The two folder members are declared before context_, so they are set before the context is made
// with a pointer back to this object and the same settings.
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

void ProxyApi::setDocument(const std::string& fileName, const std::string& path)
{
    // The open document keeps its name until the upload opens (loadMessageFromFile).
    context_->UploadedDocumentName() = fileName;
    context_->UploadedDocumentPath() = path;
}

void ProxyApi::getDocumentFormattedByFilename(std::string& fileName, std::string& document)
{
    GetDocumentFormattedByFilename(*context_, fileName, document);
}

void ProxyApi::getDocumentWithEncodedBinaryContent(std::string& fileName, std::string& document)
{
    GetDocumentWithEncodedBinaryContent(*context_, fileName, document);
}

ProxyApiImpl::AutoRecoverResult ProxyApi::saveAutoRecoverFile(const std::string& sessionId)
{
    return context_->SaveAutoRecoverFile(sessionId);
}

ProxyApiImpl::AutoRecoverResult ProxyApi::deleteAutoRecoverFile()
{
    // The delete's answer is the first member; the second is always true here, whatever the delete
    // answered.
    return {context_->DeleteAutoRecoverFile(), true};
}

} // namespace TealProxy::ProxyFunctions
