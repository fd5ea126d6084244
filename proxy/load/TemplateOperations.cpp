#include "proxy/load/TemplateOperations.h"

#include "base/log/ProgramLog.h"
#include "formsengine/Engine.h"
#include "proxy/ProgressSpinner.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/DocumentSize.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/help/HelpGeneration.h"
#include "proxy/json/ProxyError.h"
#include "proxy/load/DocumentOpening.h"
#include "proxy/load/DocumentSwap.h"
#include "proxy/load/MessageArguments.h"
#include "proxy/load/TemplateArgs.h"
#include "proxy/load/TreeText.h"
#include "proxy/output/BinaryTemplate.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace TealProxy::ProxyFunctions {

namespace {

namespace FE = Forms::Engine;

std::optional<JsonUtil::Value> ParseOrNothing(const std::string& arguments)
{
    try {
        return JsonUtil::Parse(arguments);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

// The document's message with the text its tree formats into now, or refused as a reparse is when
// that text cannot hold the tree unchanged.
FormsMetaDataMessage FormattedMessage(const ProxyDocument& document)
{
    FormsMetaDataMessage message = document.CopyMetaDataMessage();
    message.SetText(TreeText(document).value_or(std::string()));
    return message;
}

TemplateEntryHolder RequireTemplate(const TemplateArgs& args)
{
    TemplateEntryHolder entry = FindTemplateEntry(args.basicTemplate, args.identifier, args.baseline, 0);
    if (!entry) {
        ThrowProxyError(ErrorCode::kUnknownTemplate, args.Cause());
    }
    return entry;
}

// A template named with a text missing is a call that lacks an argument: 50006 names it.
void RequireAllTexts(const TemplateArgs& args)
{
    if (args.basicTemplate.empty()) {
        ThrowProxyError(ErrorCode::kBadArgument, "basicTemplate");
    }
    if (args.baseline.empty()) {
        ThrowProxyError(ErrorCode::kBadArgument, "baseline");
    }
    if (args.identifier.empty()) {
        ThrowProxyError(ErrorCode::kBadArgument, "identifier");
    }
}

// The answer of a pick that cannot open the message with the template picked: nothing opened, the
// document open before stays with its name and undo history, and a message waiting for a pick
// still waits (its text may be put right first, with setMTFMessage or the source edit). The
// parse's errors, where it gave some, say why.
std::string KeepDocumentAnswer(const std::string& failedReply, bool messageWaiting)
{
    const JsonUtil::Value failed = JsonUtil::Parse(failedReply);
    JsonUtil::Value answer = JsonUtil::Value::object();
    JsonUtil::SetBool(answer, "unableToParseMessage", true);
    JsonUtil::SetBool(answer, "documentKept", true);
    if (messageWaiting) {
        JsonUtil::SetBool(answer, "messageWaiting", true);
    }
    if (failed.is_object() && failed.contains("error")) {
        answer["error"] = failed["error"];
    }
    return JsonUtil::Write(answer);
}

} // namespace

std::string ApplyTemplate(ProxyContext& context, const std::string& arguments)
{
    auto& document = context.CurrentDocument();
    auto& pending = context.CurrentTemplate();
    if (!document && !pending) {
        return "";
    }
    const std::optional<JsonUtil::Value> args = ParseOrNothing(arguments);
    if (!args) {
        return "";
    }
    // A call that lacks a template text is refused before anything changes.
    TemplateArgs templateArgs;
    if (args->is_object()) {
        templateArgs.identifier = JsonUtil::GetString(*args, "identifier", "");
        templateArgs.baseline = JsonUtil::GetString(*args, "baseline", "");
        templateArgs.basicTemplate = JsonUtil::GetString(*args, "basicTemplate", "");
    }
    RequireAllTexts(templateArgs);
    // A pick for a message waiting for its template opens that message; the document open
    // meanwhile stays until then. Without one the document is opened anew with the pick.
    FormsMetaDataMessage message;
    const bool forPending = pending && (!document || !pending->CopyMetaDataMessage().GetText().empty());
    if (forPending) {
        message = pending->CopyMetaDataMessage();
    } else if (document->Root() != nullptr) {
        message = FormattedMessage(*document);
    } else {
        message = document->CopyMetaDataMessage();
    }
    if (context.KeptMessage() && message.GetText().empty()) {
        message = *context.KeptMessage();
    }
    const bool instantiateAll =
        args->is_object() && JsonUtil::GetBool(*args, "instantiateAllElements", false);
    templateArgs.identifier = StripBasicTemplateSuffix(templateArgs.identifier, templateArgs.basicTemplate);
    TemplateEntryHolder entry = RequireTemplate(templateArgs);

    const auto opened = std::make_shared<ProxyDocument>(std::move(entry), message,
                                                        &context.SessionDefaultValues(), true, false);
    std::string result;
    opened->OpenWithDefaults(result, context.GetSessionFlag("forceDefaultValuesOnLoad", false),
                             instantiateAll, false, {}, {}, 0, false);
    if (document && opened->Root() == nullptr) {
        return KeepDocumentAnswer(result, forPending);
    }
    RequireOpenedDocumentSize(*opened);
    std::optional<DocumentOrigin> origin;
    if (forPending) {
        origin = std::move(pending->Origin());
    }
    pending.reset();
    if (document) {
        // The new document (the message that waited, or the open one with the template picked)
        // replaces the document open before in one undo step, which brings that document back
        // with its name and its own history.
        std::shared_ptr<ProxyDocument> before = std::exchange(document, opened);
        context.PushUndo(std::make_shared<DocumentSwapDo>(
            context, std::move(before),
            DocumentOrigin{context.DocumentFileName(), context.DocumentPath(), context.DocumentFileSeen()}));
    } else {
        ReplaceDocument(context, opened);
    }
    if (origin) {
        context.DocumentFileName() = std::move(origin->fileName);
        context.DocumentPath() = std::move(origin->path);
        context.DocumentFileSeen() = std::move(origin->seen);
    }
    StartHelpGeneration(context, *opened, templateArgs.identifier);
    context.DeleteAutoRecoverFile();
    context.KeptMessage().reset();
    return result;
}

std::string CreateMessage(ProxyContext& context, const std::string& arguments)
{
    const std::optional<JsonUtil::Value> parsed = ParseOrNothing(arguments);
    if (!parsed) {
        return "";
    }
    const JsonUtil::Value& args = *parsed;
    const bool isObject = args.is_object();
    const bool updateTimestamp = !isObject || JsonUtil::GetBool(args, "updateTimestamp", true);
    const bool templateManager = isObject && JsonUtil::GetBool(args, "templateManager", false);
    TemplateArgs templateArgs = ReadTemplateArgs(args);
    const bool instantiateAll = isObject && JsonUtil::GetBool(args, "instantiateAllElements", false);
    RequireAllTexts(templateArgs);
    templateArgs.identifier = StripBasicTemplateSuffix(templateArgs.identifier, templateArgs.basicTemplate);
    {
        ProxyProgressSpinner spinner(context);
        FE::UpdateSchemasIfNeeded(&spinner);
    }

    // What opens: the message waiting for its template (an open document drops it), else the message
    // given, else the template itself. The new document replaces the open one only once it has
    // opened within the size a document may have.
    auto& pending = context.CurrentTemplate();
    const bool hadDocument = context.CurrentDocument() != nullptr;
    std::shared_ptr<ProxyTemplate> waiting = hadDocument ? nullptr : pending;
    bool dropWaiting = hadDocument;
    bool dropKept = false;
    if (context.KeptMessage() && waiting && waiting->CopyMetaDataMessage().GetText().empty()) {
        waiting.reset();
        dropWaiting = true;
        dropKept = true;
    }
    const TemplateEntryHolder entry = RequireTemplate(templateArgs);
    const bool isBinary =
        IsBinaryTemplate(templateArgs.identifier, entry->baseline, templateArgs.basicTemplate);
    const bool withHeader = isBinary && templateArgs.isBinaryWithHeader;
    VariableMap* defaults = &context.SessionDefaultValues();

    std::shared_ptr<ProxyDocument> made;
    std::string textBefore;
    std::string textAfter;
    if (isObject && JsonUtil::HasMember(args, "message")) {
        try {
            std::string text = MessageTextArgument(args, args["message"]).text;
            if (!text.empty() && !StartsWithXmlDeclaration(text) && !isBinary) {
                std::string extracted;
                FE::ExtractBuffer(text.c_str(), nullptr, textBefore, extracted, textAfter, text.size(),
                                  false);
                if (!extracted.empty() && extracted != text) {
                    text = extracted;
                }
            }
            if (!text.empty()) {
                made =
                    std::make_shared<ProxyDocument>(entry, FormsMetaDataMessage(text), defaults,
                                                    updateTimestamp, templateManager, isBinary, withHeader);
            }
        } catch (const std::runtime_error& error) {
            // The message is dropped and an empty one is created, as before; the log keeps why.
            ProgramLog::Log(std::string("createMessage: the message argument is not used: ") + error.what());
        }
    }

    std::optional<std::string> name;
    if (waiting) {
        made = std::make_shared<ProxyDocument>(entry, waiting->CopyMetaDataMessage(), defaults,
                                               updateTimestamp, templateManager, isBinary, withHeader);
        dropWaiting = true;
        dropKept = true;
    } else if (!made) {
        made = std::make_shared<ProxyDocument>(entry, defaults, updateTimestamp, templateManager);
        name = entry->name;
        if (!name->empty()) {
            *name += isBinary ? ".vmf" : ".tlx";
        }
    }
    const auto take = [&] {
        if (dropWaiting) {
            pending.reset();
        }
        if (dropKept) {
            context.KeptMessage().reset();
        }
        ReplaceDocument(context, made);
        context.TextBefore() = std::move(textBefore);
        context.TextAfter() = std::move(textAfter);
        if (name) {
            context.DocumentFileName() = *name;
        }
        StartHelpGeneration(context, *made, templateArgs.identifier);
        context.DeleteAutoRecoverFile();
    };
    std::string result;
    try {
        made->OpenWithDefaults(result, context.GetSessionFlag("forceDefaultValuesOnLoad", false),
                               instantiateAll, templateManager, {}, {}, 0, isBinary);
    } catch (const FE::Exception&) {
        take(); // a message the engine refuses still becomes the document, its text kept
        throw;
    }
    RequireOpenedDocumentSize(*made);
    take();
    return result;
}

std::string GetMessageIdentification(ProxyContext& context, const std::string&)
{
    JsonUtil::Value reply = JsonUtil::Value::object();
    if (const auto& document = context.CurrentDocument()) {
        const FE::MtfTemplateList& entry = document->GetTemplateEntry();
        JsonUtil::SetString(reply, "basicTemplate", entry.basicTemplate);
        JsonUtil::SetString(reply, "baseline", entry.baseline);
        JsonUtil::SetString(reply, "identifier", entry.identifier);
        JsonUtil::SetString(reply, "templateName", entry.name);
    } else {
        for (const char* name : {"baseline", "identifier", "basicTemplate", "templateName"}) {
            JsonUtil::SetString(reply, name, "");
        }
    }
    return JsonUtil::Write(reply);
}

void RegisterTemplateOperations(OperationTable& table)
{
    table.Set("applyTemplate", &ApplyTemplate);
    table.Set("createMessage", &CreateMessage);
    table.Set("getMessageIdentification", &GetMessageIdentification);
}

} // namespace TealProxy::ProxyFunctions
