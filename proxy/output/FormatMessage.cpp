/*
 * Turns the session's document, or a pending template's message, into one output format.
 * FormatMessageAs takes the document's tree or parses one from its stored text. For text formats
 * it falls back to the stored text when no tree can be had, and otherwise it calls the engine's
 * format call. For the 'd', 't' and 'b' codes the result replaces the stored text before the long
 * version, template file or 47001 packet is built. Every refusal raises error 50007 through
 * NothingToFormat.
 */
#include "proxy/output/FormatMessage.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "formsengine/Engine.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/json/ProxyError.h"
#include "proxy/output/BinaryTemplate.h"
#include "proxy/output/OutputFormat.h"
#include "proxy/query/TreePreparation.h"

using TealConfig::GetConfigBool;

namespace TealProxy::ProxyFunctions {

namespace {

namespace FE = Forms::Engine;

// The engine's exception code for a text it will not parse as the message type; only this code is
// caught below.
constexpr int kParseRefused = 40035;

[[noreturn]] void NothingToFormat()
{
    ThrowProxyError(ErrorCode::kOutputFailed, "");
}

bool IsBinaryType(const FE::MsgId& id)
{
    return IsBinaryTemplate(id.identifier, id.baseline, id.basicTemplate);
}

// The document's message as a 47001 packet. The header stays with the document, so repeated
// downloads carry the same one. An encoding that fails is never handed out as a message.
std::string EncodeDocument(ProxyDocument& document, const FE::MsgId& id)
{
    FormsMetaDataMessage message = document.CopyMetaDataMessage();
    int code = 0;
    std::string bytes = message.EncodeBinaryMessage(id.baseline, id.basicTemplate, code);
    if (code != 0 || bytes.empty()) {
        NothingToFormat();
    }
    // Works on a copy and stores it back only after a successful encoding, so a failed attempt
    // leaves the document's metadata as it was.
    document.SetMetaDataMessage(message);
    return bytes;
}

std::string FormatTemplateFile(const ProxyDocument& document, const FE::MtfNode* root,
                               const FormatRequest& request)
{
    FE::MtfTemplateFile file;
    // Uses the document's own template settings when it has them; otherwise a fresh template
    // carrying only its message identifier.
    if (const FE::MtfTemplate* settings = document.GetTemplateSettings()) {
        file.tmpl = *settings;
    } else {
        file.tmpl.SetIdentifier(document.GetMsgId());
    }
    file.tmpl.SetTree(root);
    if (!request.customFile.empty()) {
        file.tmpl.SetCustomFileEntry(request.customFile);
    }
    file.tmpl.SetIsDefault(request.isDefault);
    file.tmpl.SetShowToc(request.showToc);
    const FE::RawHolder text = FE::FormatTemplate(&file);
    if (!text) {
        NothingToFormat();
    }
    return std::string(text->View());
}

} // namespace

std::string FormatMessageAs(ProxyContext& context, const FormatRequest& request, FormatFlags& flags)
{
    const OutputFormat format = LookupOutputFormat(request.format);
    flags.missingNoDataMarkers = false;

    ProxyDocument* document = context.CurrentDocument().get();
    bool possible = false;
    std::string fallback;
    FE::SharedMtfNode tree; // the tree to format from
    // Three sources in order: the document's tree, a parse of its stored text, or the pending
    // template's text, which can only fall back.
    if (document != nullptr && document->Root() != nullptr) {
        tree = document->Tree();
        possible = true;
    } else if (document != nullptr) {
        const std::string text = document->Message().GetText();
        FE::SharedErrorCodeList errors;
        try {
            std::tie(errors, tree, std::ignore, std::ignore) = FE::ParseMsg(
                document->GetMsgId(), 0, 0, 0, FE::RawView(text), false, document->Message().IsBinary());
        } catch (const FE::Exception& error) {
            if (error.Code() != kParseRefused) {
                throw;
            }
            if (request.format == "text") {
                return document->Message().GetFullText(true);
            }
            // A text that is no message of its type (a VMF text replaced whole) has no form to be
            // written in: refused with why, never answered as an internal error.
            ThrowProxyError(ErrorCode::kOutputFailed, error.Message());
        }
        if (request.keepTree && tree) {
            document->SetTree(tree);
        }
        // A parse with errors or no tree still allows the template format, and the check for a
        // tree further down catches it then.
        possible = format.templateFile || (!errors && tree);
        if (!possible && format.longVersion) {
            NothingToFormat();
        }
        fallback = document->Message().GetFullText(true);
    } else if (ProxyTemplate* pending = context.CurrentTemplate().get()) {
        // Clearing the metadata first makes the fallback the bare text, e.g. "SOME TEXT\n" with no
        // AUTHOR block.
        pending->ClearMetaData();
        fallback = pending->CopyMetaDataMessage().GetFullText(true);
        possible = format.templateFile;
    } else {
        NothingToFormat();
    }

    if (!possible) {
        // Only the 'd' and 't' codes fall back to the stored text: "default" and "text", and for a
        // pending template also "long". "xml" and "binary" fail here.
        if (format.code == 'd' || format.code == 't') {
            return fallback;
        }
        NothingToFormat();
    }
    // A pending template never gets past here, even for "template", since it has no document.
    if (document == nullptr || !tree) {
        NothingToFormat();
    }

    FE::MtfNodeList collapsed;
    const FE::MtfNode* source = tree.Get();
    // The copy is owned by collapsed, which must outlive the format call because source points
    // into it.
    if (request.collapsedCopy) {
        collapsed = CollapsedCopy(source);
        source = collapsed.get();
    }
    const FE::MsgId id = document->GetMsgId();
    const bool max69 = GetConfigBool(ConfigKeys::Max69CharacterLines, ConfigKeys::kMax69CharacterLines);
    std::vector<std::string> refused;
    auto [formatted, missing, notFormattable] =
        FE::FormatMsg(id, source, format.mode, max69, format.code, nullptr, &refused);
    flags.missingNoDataMarkers = missing;
    flags.notFormattable = notFormattable;
    flags.cause.clear();
    // Engine refusals {"A", "B"} give the cause "A; B".
    for (const std::string& value : refused) {
        flags.cause += (flags.cause.empty() ? "" : "; ") + value;
    }
    // An empty text is a result (a tree with nothing to print); only no result at all fails.
    if (!formatted) {
        NothingToFormat();
    }
    std::string bytes(formatted->View());
    // The stored text becomes the engine's text for these codes, "long" and "template" included,
    // so later reads see the formatted message; 'x' leaves the stored text alone.
    if (format.code == 'd' || format.code == 't' || format.code == 'b') {
        document->ReplaceMessageText(bytes);
    }

    if (format.longVersion) {
        const FE::RawHolder longVersion = FE::BuildLongVers(id, *formatted);
        if (!longVersion) {
            NothingToFormat();
        }
        return std::string(longVersion->View());
    }
    if (format.templateFile) {
        return FormatTemplateFile(*document, tree.Get(), request);
    }
    if (request.format == "default") {
        // "default" answers the stored text just replaced, with its metadata block, or the encoded
        // packet for a binary type. "text" answers the engine's bytes alone.
        return IsBinaryType(id) ? EncodeDocument(*document, id) : document->Message().GetFullText(true);
    }
    if (request.format == "binary" && request.binaryWithHeader) {
        if (!IsBinaryType(id)) {
            ThrowProxyError(ErrorCode::kBadArgument, "");
        }
        return EncodeDocument(*document, id);
    }
    return bytes;
}

} // namespace TealProxy::ProxyFunctions
