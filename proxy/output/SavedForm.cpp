#include "proxy/output/SavedForm.h"

#include "proxy/ProxyContext.h"
#include "proxy/definition/XmlHeaderInstruction.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/json/ProxyError.h"
#include "proxy/output/BinaryArmour.h"
#include "proxy/output/OutputFormat.h"

namespace TealProxy::ProxyFunctions {

namespace {

// The document's header and addresses as a packet without user data. A document that has none
// yet gets the header its first packet would get, which is made from its identifier alone.
std::string HeaderPacket(const ProxyDocument& document)
{
    FormsMetaDataMessage message = document.CopyMetaDataMessage();
    message.SetText("");
    const Forms::Engine::MsgId id = document.GetMsgId();
    int code = 0;
    std::string packet = message.EncodeBinaryMessage(id.baseline, id.basicTemplate, code);
    if (code != 0 || packet.empty()) {
        ThrowProxyError(ErrorCode::kOutputFailed, "");
    }
    return packet;
}

} // namespace

ProxyDocument& DocumentToWrite(ProxyContext& context)
{
    const auto& document = context.CurrentDocument();
    if (!document) {
        ThrowProxyError(ErrorCode::kOutputFailed, "no document is open");
    }
    RequireMessageText(*document, ErrorCode::kOutputFailed);
    return *document;
}

void RequireMessageText(const ProxyDocument& document, int code)
{
    if (document.Root() != nullptr ||
        document.Message().GetText().find_first_not_of(" \t\r\n") != std::string::npos) {
        return;
    }
    ThrowProxyError(code, "the document is empty: it holds no message text. Give it one (setMTFMessage, "
                          "the source view, or open a message), or undo the change that emptied it");
}

std::string FormatMessageForFile(ProxyContext& context, FormatRequest request)
{
    const auto& document = context.CurrentDocument();
    const bool vmf = document && document->IsVmf();
    // In a text file a VMF message travels as its armoured packet, header and all; its text form
    // carries no identification.
    const bool armoured = IsArmouredFormat(vmf, request.format);
    if (armoured) {
        request.format = "default";
    }
    FormatFlags flags;
    std::string text = FormatMessageAs(context, request, flags);
    if (flags.notFormattable) {
        ThrowProxyError(ErrorCode::kDocumentNotFormattable, flags.cause);
    }
    if (armoured) {
        return ArmourBinaryMessage(text);
    }
    if (vmf && request.format == "xml") {
        return WithXmlHeaderInstruction(text, HeaderPacket(*document));
    }
    return text;
}

} // namespace TealProxy::ProxyFunctions
