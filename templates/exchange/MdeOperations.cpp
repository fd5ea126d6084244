/*
 * Carries out the import and export exchange operations on the session's current document. Each
 * builds an MdeCommandLine runner from the "system" and "operation" arguments, the current user's
 * name and the session's temporary folder. It hands the runner the document's id, its parse tree
 * and, for a VMF message, its packet, then turns the returned MdeResult into a JSON reply. Any
 * nonzero result code becomes {"mdeError"}. Otherwise an import opens the produced bytes as the
 * document, while an export answers with the status alone. The runner is a local, so its temporary
 * files go when each function returns.
 */
#include "templates/exchange/MdeOperations.h"

#include "proxy/json/ProxyError.h"
#include "platform/UserIdentity.h"
#include "proxy/ArgumentParsing.h"
#include "proxy/ProgressSpinner.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/document/ValidationErrorsJson.h"
#include "proxy/load/DocumentOpening.h"
#include "proxy/load/MessageArguments.h"
#include "proxy/output/FormatMessage.h"
#include "templates/exchange/MdeCommandLine.h"

namespace TealProxy::ProxyFunctions {
namespace FE = Forms::Engine;
using Exchange::MdeCommandLine;
using Exchange::MdeMessage;
using Exchange::MdeResult;

namespace {

// A VMF message travels as its whole packet, header and all. A value the packet cannot hold is
// refused (50018) before any program runs, as a save refuses it.
std::optional<std::string> PacketOf(ProxyContext& context, const ProxyDocument& document)
{
    // A document that is not VMF gives nothing, so MdeMessage.packet stays null.
    if (!document.IsVmf()) {
        return std::nullopt;
    }
    FormatRequest request;
    request.format = "default";
    request.keepTree = true;
    FormatFlags flags;
    std::string bytes = FormatMessageAs(context, request, flags);
    // Throwing here, instead of returning bytes, keeps the exchange program from ever running on a
    // message the formatter refused.
    if (flags.notFormattable) {
        ThrowProxyError(ErrorCode::kDocumentNotFormattable, flags.cause);
    }
    return bytes;
}

// Both code 1 and code 2 end in this reply, since callers only test for nonzero; the status text
// is the whole reply.
std::string ErrorReply(const MdeResult& result)
{
    JsonUtil::Value reply = JsonUtil::Value::object();
    JsonUtil::SetString(reply, "mdeError", result.text);
    return JsonUtil::Write(reply);
}

} // namespace

std::string ExecuteMDEImport(ProxyContext& context, const std::string& arguments)
{
    {
        // The block scopes the spinner, so its progress display ends once the schemas are updated
        // and before any argument is read.
        ProxyProgressSpinner spinner(context);
        FE::UpdateSchemasIfNeeded(&spinner);
    }
    const std::optional<JsonUtil::Value> args = ParseArgumentsIfValid(arguments);
    if (!args) {
        return "";
    }
    const std::string system = JsonUtil::RequiredString(*args, "system", "MdeImport", __LINE__);
    const std::string operation = JsonUtil::RequiredString(*args, "operation", "MdeImport", __LINE__);
    const bool bestMatch = JsonUtil::RequiredBool(*args, "bestMatch", "MdeImport", __LINE__);

    // The runner is built before the document is looked at, so a missing document still runs the
    // configured program, only without a message.
    MdeCommandLine runner(system, operation, Platform::CurrentUserName(), context.TempSessionDir());
    std::string produced;
    MdeResult result;
    const std::shared_ptr<ProxyDocument> document = context.CurrentDocument();
    // A document without a parse tree is treated as no document: RunImport gets null.
    if (document && document->Root() != nullptr) {
        const FE::MsgId id = document->GetMsgId();
        const std::optional<std::string> packet = PacketOf(context, *document);
        // The message points into the local packet, which lives through the RunImport call in the
        // same block.
        const MdeMessage message{id, document->Root(), packet ? &*packet : nullptr};
        result = runner.RunImport(&message, produced);
    } else {
        result = runner.RunImport(nullptr, produced);
    }
    if (result.code != 0) {
        return ErrorReply(result);
    }
    // Opened as a file of the same bytes would be, decoded once by the same function: armour and
    // packets as the packets they hold, bytes that are no text refused (50008) naming the line.
    FileMessage file = MessageFromFileBytes(std::move(produced), false);
    context.TextBefore() = std::move(file.before);
    context.TextAfter() = std::move(file.after);
    OpenFlags flags;
    flags.bestMatch = bestMatch;
    flags.updateTimestamp = true;
    flags.isBinary = file.isBinary;
    std::string opened;
    // OpenDocument writes its own JSON reply into opened; that reply is parsed back so "mdeStatus"
    // can be added to it.
    OpenDocument(context, opened, &file.text, flags);
    JsonUtil::Value reply = JsonUtil::Parse(opened);
    JsonUtil::SetString(reply, "mdeStatus", result.text);
    return JsonUtil::Write(reply);
}

std::string ExecuteMDEExport(ProxyContext& context, const std::string& arguments)
{
    const std::shared_ptr<ProxyDocument> document = context.CurrentDocument();
    // The document is required before the arguments are parsed, so this error comes even for
    // argument text that is not JSON.
    if (!document) {
        ThrowProxyError(ErrorCode::kValidation, "");
    }
    const std::optional<JsonUtil::Value> args = ParseArgumentsIfValid(arguments);
    if (!args) {
        return "";
    }
    const std::string system = JsonUtil::RequiredString(*args, "system", "MdeExport", __LINE__);
    const std::string operation = JsonUtil::RequiredString(*args, "operation", "MdeExport", __LINE__);

    const FE::MsgId id = document->GetMsgId();
    // Without a tree the metadata message's text is parsed first; parse errors come back as the
    // "error" list and no program runs.
    if (document->Root() == nullptr) {
        const std::string text = document->CopyMetaDataMessage().GetText();
        auto [errors, tree, unusedKind, unusedCode] =
            FE::ParseMsg(id, 0, 0, 0, FE::RawView(text), false, false);
        if (errors) {
            JsonUtil::Value reply = JsonUtil::Value::object();
            JsonUtil::Value& list = JsonUtil::AddNode(reply, "error", JsonUtil::NodeKind::Array);
            ValidationErrorsToJson(document.get(), list, errors.Get(), id, tree.Get(), 0, 0, false);
            return JsonUtil::Write(reply);
        }
        // The tree goes with the document from now on (its undo history starts anew).
        document->SetTree(tree);
    }
    // Covers a parse that gave neither errors nor a tree.
    if (document->Root() == nullptr) {
        ThrowProxyError(ErrorCode::kValidation, "");
    }
    // The packet is made before the runner, so a refused value throws before the runner is ever
    // set up.
    const std::optional<std::string> packet = PacketOf(context, *document);
    MdeCommandLine runner(system, operation, Platform::CurrentUserName(), context.TempSessionDir());
    const MdeMessage message{id, document->Root(), packet ? &*packet : nullptr};
    const MdeResult result = runner.RunExport(&message);
    if (result.code != 0) {
        return ErrorReply(result);
    }
    JsonUtil::Value reply = JsonUtil::Value::object();
    // Unlike an import, which always sets "mdeStatus", an empty status leaves the member out.
    if (!result.text.empty()) {
        JsonUtil::SetString(reply, "mdeStatus", result.text);
    }
    return JsonUtil::Write(reply);
}

} // namespace TealProxy::ProxyFunctions
