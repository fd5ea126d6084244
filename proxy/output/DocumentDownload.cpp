#include "proxy/output/DocumentDownload.h"

#include "WebServer/Common/ProxyError.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/output/BinaryArmour.h"
#include "proxy/output/FormatMessage.h"
#include "proxy/output/OutputFormat.h"

namespace TealProxy::ProxyFunctions {

namespace {

void FormatForDownload(ProxyContext& context, std::string format, std::string& fileName,
                       std::string& document)
{
    const auto& current = context.CurrentDocument();
    // As a save writes it: a VMF message in a text format is its armoured packet.
    const bool armoured = current && IsArmouredFormat(current->IsVmf(), format);
    if (armoured) {
        format = "default";
    }
    FormatRequest request;
    request.format = format;
    request.showToc = true;
    request.binaryWithHeader = true;
    request.keepTree = false;
    FormatFlags flags;
    std::string text = FormatMessageAs(context, request, flags);
    if (flags.notFormattable) {
        ThrowProxyError(ErrorCode::kDocumentNotFormattable, flags.cause);
    }
    fileName = context.DocumentFileName();
    if (armoured) {
        text = ArmourBinaryMessage(text);
    }
    document = std::move(text);
}

} // namespace

void GetDocumentFormattedByFilename(ProxyContext& context, std::string& fileName, std::string& document)
{
    FormatForDownload(context, FormatFromExtension(context.DocumentFileName(), true), fileName, document);
}

void GetDocumentWithEncodedBinaryContent(ProxyContext& context, std::string& fileName, std::string& document)
{
    FormatForDownload(context, "default", fileName, document);
    document = ToCrLfLineEnds(document);
}

} // namespace TealProxy::ProxyFunctions
