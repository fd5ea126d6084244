#include "proxy/load/TemplateOperations.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/log/ProgramLog.h"
#include "formsengine/Engine.h"
#include "proxy/ProgressSpinner.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/help/HelpGeneration.h"
#include "proxy/json/ProxyError.h"
#include "proxy/load/DocumentOpening.h"
#include "proxy/load/DocumentSwap.h"
#include "proxy/load/MessageArguments.h"
#include "proxy/load/TemplateArgs.h"
#include "proxy/output/BinaryTemplate.h"

#include <optional>
#include <stdexcept>
#include <utility>

using TealConfig::GetConfigBool;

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

// The document's text as the engine formats its tree now.
FormsMetaDataMessage FormattedMessage(const ProxyDocument& document)
{
    FormsMetaDataMessage message = document.CopyMetaDataMessage();
    const bool max69 = GetConfigBool(ConfigKeys::Max69CharacterLines, ConfigKeys::kMax69CharacterLines);
    const auto [formatted, missing, notFormattable] =
        FE::FormatMsg(document.GetMsgId(), document.Root(), 0, max69, 'd');
    message.SetText(formatted ? std::string(formatted->View()) : std::string());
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

// The answer of a pick that cannot open the message waiting for it: nothing opened, the document
// open before stays with its name and undo history, and the message still waits for a pick (its
// text may be put right first, with setMTFMessage or the source edit). The parse's errors, where it
// gave some, say why.
std::string KeepDocumentAnswer(const std::string& failedReply)
{
    const JsonUtil::Value failed = JsonUtil::Parse(failedReply);
    JsonUtil::Value answer = JsonUtil::Value::object();
    JsonUtil::SetBool(answer, "unableToParseMessage", true);
    JsonUtil::SetBool(answer, "documentKept", true);
    JsonUtil::SetBool(answer, "messageWaiting", true);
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
    if (forPending && document && opened->Root() == nullptr) {
        return KeepDocumentAnswer(result);
    }
    std::optional<DocumentOrigin> origin;
    if (forPending) {
        origin = std::move(pending->Origin());
    }
    pending.reset();
    if (forPending && document) {
        // The message that waited replaces the document open before in one undo step, which
        // brings that document back with its name and its own history.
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
    context.TextBefore().clear();
    context.TextAfter().clear();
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
    // The message to fill the new one from is taken in before anything changes: a text refused
    // leaves the open document as it was.
    std::optional<std::string> given;
    if (isObject && JsonUtil::HasMember(args, "message")) {
        try {
            given = MessageTextArgument(args, args["message"]).text;
        } catch (const std::runtime_error& error) {
            // The message is dropped and an empty one is created, as before; the log keeps why.
            ProgramLog::Log(std::string("createMessage: the message argument is not used: ") + error.what());
        }
    }
    {
        ProxyProgressSpinner spinner(context);
        FE::UpdateSchemasIfNeeded(&spinner);
    }

    auto& document = context.CurrentDocument();
    auto& pending = context.CurrentTemplate();
    if (document) {
        ReplaceDocument(context, nullptr);
        pending.reset();
    }
    if (context.KeptMessage() && pending && pending->CopyMetaDataMessage().GetText().empty()) {
        pending.reset();
        context.KeptMessage().reset();
    }
    const TemplateEntryHolder entry = RequireTemplate(templateArgs);
    const bool isBinary =
        IsBinaryTemplate(templateArgs.identifier, entry->baseline, templateArgs.basicTemplate);
    const bool withHeader = isBinary && templateArgs.isBinaryWithHeader;
    VariableMap* defaults = &context.SessionDefaultValues();

    if (given) {
        try {
            std::string text = std::move(*given);
            if (!text.empty() && !StartsWithXmlDeclaration(text) && !isBinary) {
                std::string extracted;
                FE::ExtractBuffer(text.c_str(), nullptr, context.TextBefore(), extracted, context.TextAfter(),
                                  text.size(), false);
                if (!extracted.empty() && extracted != text) {
                    text = extracted;
                }
            }
            if (!text.empty()) {
                ReplaceDocument(context, std::make_shared<ProxyDocument>(
                                             entry, FormsMetaDataMessage(text), defaults, updateTimestamp,
                                             templateManager, isBinary, withHeader));
            }
        } catch (const std::runtime_error& error) {
            // The message is dropped and an empty one is created, as before; the log keeps why.
            ProgramLog::Log(std::string("createMessage: the message argument is not used: ") + error.what());
        }
    }

    if (pending) {
        const FormsMetaDataMessage message = pending->CopyMetaDataMessage();
        pending.reset();
        context.KeptMessage().reset();
        ReplaceDocument(context, std::make_shared<ProxyDocument>(entry, message, defaults, updateTimestamp,
                                                                 templateManager, isBinary, withHeader));
    } else if (!document) {
        ReplaceDocument(context,
                        std::make_shared<ProxyDocument>(entry, defaults, updateTimestamp, templateManager));
        std::string name = entry->name;
        if (!name.empty()) {
            name += isBinary ? ".vmf" : ".tlx";
        }
        context.DocumentFileName() = name;
    }
    StartHelpGeneration(context, *document, templateArgs.identifier);
    context.DeleteAutoRecoverFile();
    std::string result;
    return document->OpenWithDefaults(result, context.GetSessionFlag("forceDefaultValuesOnLoad", false),
                                      instantiateAll, templateManager, {}, {}, 0, isBinary);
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
