#include "templates/messagefile/ViewForm.h"

#include "proxy/ArgumentParsing.h"
#include "proxy/ProxyContext.h"
#include "proxy/definition/TextCase.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/json/ProxyError.h"
#include "proxy/output/BinaryArmour.h"
#include "proxy/output/FormatMessage.h"
#include "proxy/output/OutputFormat.h"

#include <algorithm>
#include <string_view>

namespace TealProxy::ProxyFunctions {

namespace {

std::string FormatName(const std::string& requested)
{
    std::string format = LowerText(requested);
    if (format == "source" || format == "mtf") {
        return "text";
    }
    if (format == "long version") {
        return "long";
    }
    return format;
}

// Formats with the tree kept in the document, so later views need no new parse.
std::string FormatKeepingTree(ProxyContext& context, const std::string& format, bool binaryWithHeader,
                              FormatFlags& flags)
{
    FormatRequest request;
    request.format = format;
    request.binaryWithHeader = binaryWithHeader;
    request.keepTree = true;
    return FormatMessageAs(context, request, flags);
}

void ClearMessageTree(ProxyContext& context)
{
    if (const auto& document = context.CurrentDocument()) {
        // Undo records point into the tree that goes now.
        context.ResetUndoStack();
        document->SetTree({});
        document->ResetGhostItems();
    }
    if (const auto& pending = context.CurrentTemplate()) {
        pending->ReplaceMessageText("");
    }
}

// Bytes no message text holds (control characters other than tab and line ends): a packet.
bool HoldsPacketBytes(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && c != '\t' && c != '\r' && c != '\n';
    });
}

} // namespace

std::string GetMessageAsText(ProxyContext& context, const std::string& arguments)
{
    const std::optional<JsonUtil::Value> args = ParseArgumentsIfValid(arguments);
    if (!args || !args->is_object()) {
        return "";
    }
    const bool clearTree = JsonUtil::GetBool(*args, "clearMessageTree", false);
    bool binaryWithHeader = JsonUtil::GetBool(*args, "binaryWithHeader", false);
    std::string format = FormatName(JsonUtil::RequiredString(*args, "format", "ViewForm", __LINE__));
    const std::shared_ptr<ProxyDocument> document = context.CurrentDocument();
    // A VMF message's text is its packet bytes: only their base64 form travels in a JSON string.
    if ((format == "text" || format == "long" || format == "default") && document && document->IsVmf()) {
        format = "binary";
        binaryWithHeader = true;
    }

    FormatFlags flags;
    const std::string text = FormatKeepingTree(context, format, binaryWithHeader, flags);
    // A packet without a value of the document is no view of it: refused by name, as a save is.
    if (flags.notFormattable && document && document->IsVmf()) {
        ThrowProxyError(ErrorCode::kDocumentNotFormattable, flags.cause);
    }
    JsonUtil::Value result = JsonUtil::Value::object();
    // A packet waiting for its template (no document yet) is shown armoured, as it can be opened
    // again, never as bytes a JSON string cannot carry.
    AddMessageToJson(result, "message", text, format == "binary" || (!document && HoldsPacketBytes(text)));
    if (document) {
        if (!document->UsesWgs84Datum(document->Root())) {
            JsonUtil::SetBool(result, "isNotGeodeticDatumWgs84", true);
        }
        if (document->ContainsUnrecognisedSet(document->Root())) {
            JsonUtil::SetBool(result, "hasUnrecognisedSection", true);
        }
        if (flags.notFormattable) {
            std::string warning;
            ProxyContext::GetErrorText("WrapLines", warning);
            JsonUtil::SetString(result, "formatError", warning);
        }
    }
    if (flags.missingNoDataMarkers) {
        JsonUtil::SetBool(result, "noDataMarkersInserted", true);
    }
    if (format == "text" && clearTree) {
        ClearMessageTree(context);
    }
    return JsonUtil::Write(result);
}

std::string HasMissingNoDataMarkers(ProxyContext& context, const std::string& /*arguments*/)
{
    FormatFlags flags;
    (void)FormatKeepingTree(context, "text", false, flags);
    JsonUtil::Value result = JsonUtil::Value::object();
    JsonUtil::SetBool(result, "hasMissingNoDataMarkers", flags.missingNoDataMarkers);
    return JsonUtil::Write(result);
}

std::string CanDownloadMessage(ProxyContext& context, const std::string& /*arguments*/)
{
    const std::string& name = context.DocumentFileName();
    std::string format = name.empty() ? "default" : FormatFromExtension(name, true);
    const std::shared_ptr<ProxyDocument> document = context.CurrentDocument();
    // Checked in the form the download writes.
    if (document && IsArmouredFormat(document->IsVmf(), format)) {
        format = "default";
    }
    FormatFlags flags;
    (void)FormatKeepingTree(context, format, false, flags);
    JsonUtil::Value result = JsonUtil::Value::object();
    JsonUtil::SetBool(result, "canDownloadMessage", !flags.notFormattable);
    if (flags.notFormattable) {
        std::string reason;
        ProxyContext::GetErrorTextByCode(ErrorCode::kDocumentNotFormattable, reason);
        if (!flags.cause.empty()) {
            reason += (reason.empty() ? "" : " Reason: ") + flags.cause;
        }
        JsonUtil::SetString(result, "reason", reason);
    }
    return JsonUtil::Write(result);
}

} // namespace TealProxy::ProxyFunctions
