#include "proxy/load/DocumentOpening.h"

#include "proxy/ProxyContext.h"
#include "proxy/definition/XmlHeaderInstruction.h"
#include "proxy/document/DocumentSize.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/document/SchemaReferenceJson.h"
#include "proxy/help/HelpGeneration.h"
#include "proxy/json/JsonUtil.h"
#include "proxy/json/ProxyError.h"

namespace TealProxy::ProxyFunctions {

namespace {

namespace FE = Forms::Engine;

constexpr int kParseRefused = 40035;
constexpr int kTextOutsideMessage = 20001;
constexpr int kIdentifyMask = 63;
constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\"?>";

bool StartsWithXmlDeclaration(const std::string& text)
{
    return text.compare(0, kXmlDeclaration.size(), kXmlDeclaration) == 0;
}

// The message of a text; XML this program saved for a VMF message brings the message's 47001
// header along.
FormsMetaDataMessage MessageOfText(const std::string& text, bool isBinary)
{
    FormsMetaDataMessage message(text);
    if (!isBinary) {
        if (const std::optional<std::string> packet = XmlHeaderInstructionPacket(message.GetText())) {
            // An instruction that holds no VMF header leaves the XML's values to open alone.
            (void)message.TakeHeaderOf(*packet);
        }
    }
    return message;
}

// Cuts the message out of an envelope; true when the message's text changed.
bool ExtractInto(ProxyContext& context, FormsMetaDataMessage& message, const FE::MsgId* id)
{
    const std::string text = message.GetText();
    std::string extracted;
    FE::ExtractBuffer(text.c_str(), id, context.TextBefore(), extracted, context.TextAfter(), text.size(),
                      false);
    if (extracted.empty() || extracted == text) {
        return false;
    }
    message.SetText(extracted);
    return true;
}

// A non-empty list whose every entry has error number 1 rules a second extraction out.
bool OnlyErrorOne(const FE::_MSG_ERRORCODE_LIST_T* errors)
{
    if (errors == nullptr) {
        return false;
    }
    for (const FE::_MSG_ERRORCODE_LIST_T* e = errors; e != nullptr; e = e->next) {
        if (e->errorNumber != 1) {
            return false;
        }
    }
    return true;
}

std::string WriteReply(std::string& result, const JsonUtil::Value& reply)
{
    result = JsonUtil::Write(reply);
    return result;
}

// Makes the new document the session's: help, and the auto-recover copy of the old one goes.
void TakeDocument(ProxyContext& context, const std::shared_ptr<ProxyDocument>& document,
                  const std::string& identifier)
{
    ReplaceDocument(context, document);
    StartHelpGeneration(context, *document, identifier);
    context.DeleteAutoRecoverFile();
}

// The new document's own open step, then it becomes the session's document. A parse the engine
// refuses outright still gives the document (its type is known, its text kept for a later parse)
// with the unable-to-parse reply; any other failure passes on and leaves the document open before,
// with its undo history and copy, as it was.
std::string FinishOpen(ProxyContext& context, std::string& result, const std::string& identifier,
                       const FormsMetaDataMessage& message, const FE::SchemaReference& reference,
                       bool instantiateAll, bool isBinary, FE::SharedMtfNode tree,
                       FE::SharedErrorCodeList errors, int code,
                       const std::shared_ptr<ProxyDocument>& document)
{
    try {
        document->OpenWithDefaults(result, context.GetSessionFlag("forceDefaultValuesOnLoad", false),
                                   instantiateAll, false, std::move(tree), std::move(errors), code, isBinary);
    } catch (const FE::Exception& error) {
        if (error.Code() != kParseRefused) {
            throw;
        }
        TakeDocument(context, document, identifier);
        return ReplyUnableToParse(context, result, message, reference, document.get());
    }
    TakeDocument(context, document, identifier);
    return result;
}

} // namespace

void ReplaceDocument(ProxyContext& context, std::shared_ptr<ProxyDocument> document)
{
    context.CurrentDocument() = std::move(document);
    context.ResetUndoStack();
}

std::string ReplyTemplateSelection(ProxyContext& context, std::string& result,
                                   const FormsMetaDataMessage& message, const FE::MessageIdList* ids,
                                   int flags, const FE::SchemaReference& reference)
{
    auto pending = std::make_shared<ProxyTemplate>(FE::GetMtfTemplateList('S', ids, flags), message);
    context.CurrentTemplate() = pending;
    context.KeptMessage() = std::make_shared<FormsMetaDataMessage>(pending->CopyMetaDataMessage());
    JsonUtil::Value reply = JsonUtil::Value::object();
    JsonUtil::SetBool(reply, "selectTemplate", true);
    JsonUtil::SetBool(reply, "noMatchingTemplatesFound", ids == nullptr);
    JsonUtil::SetBool(reply, "readOnly", pending->IsReadOnly());
    SchemaReferenceToJson(reply, reference, "schemaReferenceInMessage", nullptr);
    return WriteReply(result, reply);
}

std::string ReplyUnableToParse(ProxyContext& context, std::string& result,
                               const FormsMetaDataMessage& message, const FE::SchemaReference& reference,
                               ProxyDocument* opened)
{
    auto pending = std::make_shared<ProxyTemplate>(FE::TemplateListHolder(), message);
    context.CurrentTemplate() = pending;
    context.KeptMessage() = std::make_shared<FormsMetaDataMessage>(pending->CopyMetaDataMessage());
    JsonUtil::Value reply = JsonUtil::Value::object();
    JsonUtil::SetBool(reply, "unableToParseMessage", true);
    JsonUtil::SetBool(reply, "readOnly", pending->IsReadOnly());
    SchemaReferenceToJson(reply, reference, "schemaReferenceInMessage", nullptr);
    if (opened != nullptr) {
        SchemaReferenceToJson(reply, opened->GetSchemaReference(), "schemaReference", opened);
    }
    return WriteReply(result, reply);
}

std::string OpenDocument(ProxyContext& context, std::string& result, const std::string* text,
                         const OpenFlags& flags)
{
    bool bestMatch = flags.bestMatch;
    bool importFile = flags.importFile;
    const bool forceDefaults = context.GetSessionFlag("forceDefaultValuesOnLoad", false);
    auto& current = context.CurrentDocument();

    // 1. Where the text comes from.
    FormsMetaDataMessage message;
    if (text != nullptr) {
        RequireDocumentSize(text->size());
        message = MessageOfText(*text, flags.isBinary);
    } else if (current && !flags.reidentify) {
        // Reparse in place: the same document object opens its own text again, as a message.
        current->SetNoDefaults(false);
        current->SetTree({});
        current->SetMetaDataSent(false);
        current->ResetGhostItems();
        try {
            return current->OpenWithDefaults(result, forceDefaults, flags.instantiateAllElements, false, {},
                                             {}, 0, false);
        } catch (const FE::Exception&) {
            return ReplyUnableToParse(context, result, FormsMetaDataMessage(), FE::SchemaReference(),
                                      current.get());
        }
    } else if (current) {
        message = current->CopyMetaDataMessage();
        importFile = false;
    } else if (context.CurrentTemplate()) {
        message = context.CurrentTemplate()->CopyMetaDataMessage();
        if (!flags.reidentify) {
            bestMatch = false;
        }
    } else {
        ThrowProxyError(ErrorCode::kNoMessageText, "LoadDocument");
    }

    // 2, 3. The pending template goes; an import keeps the current document's template.
    context.CurrentTemplate().reset();
    if (current) {
        if (importFile) {
            // The document's own entry: its template may have been deleted since it was opened.
            auto document = std::make_shared<ProxyDocument>(current->TemplateEntry(), message,
                                                            &context.SessionDefaultValues(),
                                                            flags.updateTimestamp, false);
            document->OpenWithDefaults(result, forceDefaults, flags.instantiateAllElements, false, {}, {}, 0,
                                       false);
            ReplaceDocument(context, document);
            context.DeleteAutoRecoverFile();
            return result;
        }
    }

    // 4, 5. Candidate step.
    FE::SchemaReference reference;
    if (!bestMatch) {
        std::string raw = message.GetText();
        FE::MessageIdListHolder list = FE::IdentifyMsg(FE::RawView(raw), reference);
        if (!list && ExtractInto(context, message, nullptr)) {
            raw = message.GetText();
            list = FE::IdentifyMsg(FE::RawView(raw), reference);
        }
        if (!list) {
            return ReplyUnableToParse(context, result, message, reference);
        }
        ReplyTemplateSelection(context, result, message, list.Get(), 0, reference);
        if (context.CurrentTemplate()->Candidates()) {
            return result;
        }
        result.clear();
    }

    // 6, 7. Identify and validate, with a second extraction for a message inside other text.
    std::string raw = message.GetText();
    int code = 0;
    auto [id, errors, tree] =
        FE::IdentifyAndValidateMsg(FE::RawView(raw), kIdentifyMask, reference, code, flags.isBinary);
    if (!flags.isBinary && (code == kTextOutsideMessage || !id) && !StartsWithXmlDeclaration(raw) &&
        !OnlyErrorOne(errors.Get()) && ExtractInto(context, message, id.Get())) {
        raw = message.GetText();
        code = 0;
        std::tie(id, errors, tree) =
            FE::IdentifyAndValidateMsg(FE::RawView(raw), kIdentifyMask, reference, code, false);
    }

    // 8. No type.
    if (!id) {
        FE::MessageIdListHolder list = FE::IdentifyMsg(FE::RawView(raw), reference);
        if (!list) {
            return ReplyTemplateSelection(context, result, message, nullptr, 0, reference);
        }
        return ReplyUnableToParse(context, result, message, reference);
    }

    // 9-12. The new document.
    FE::MessageIdList ids;
    ids.ids.push_back(*id);
    FE::TemplateListHolder templates = FE::GetMtfTemplateList('S', &ids, 0);
    const auto document =
        std::make_shared<ProxyDocument>(templates, message, &context.SessionDefaultValues(),
                                        flags.updateTimestamp, false, flags.isBinary, flags.isBinary);
    return FinishOpen(context, result, id->identifier, message, reference, flags.instantiateAllElements,
                      flags.isBinary, tree, errors, code, document);
}

std::string OpenDocumentWithTemplate(ProxyContext& context, std::string& result, const std::string& text,
                                     bool instantiateAllElements, const TemplateArgs& args,
                                     bool updateTimestamp, bool isBinary)
{
    RequireDocumentSize(text.size());
    FormsMetaDataMessage message = MessageOfText(text, isBinary);
    TemplateEntryHolder entry = FindTemplateEntry(args.basicTemplate, args.identifier, args.baseline, 0);
    if (!entry) {
        ThrowProxyError(ErrorCode::kUnknownTemplate, args.Cause());
    }
    if (!isBinary || args.isBinaryWithHeader) {
        std::string extracted;
        const std::string body = message.GetText();
        FE::ExtractBuffer(body.c_str(), nullptr, context.TextBefore(), extracted, context.TextAfter(),
                          body.size(), false);
        if (!extracted.empty() && extracted != body) {
            message = MessageOfText(extracted, isBinary);
        }
    }
    // Bytes saved without their header can happen to read as a packet whose header could not be
    // written back as it came; such bytes are no packet this program wrote, so they are taken as
    // the message alone, and the type given decides whether they are one.
    bool withHeader = isBinary && args.isBinaryWithHeader;
    if (withHeader) {
        FormsMetaDataMessage probe = message;
        withHeader = probe.DecodeBinaryMessage(true) == 0;
    }
    const std::string identifier = entry->identifier;
    const auto document =
        std::make_shared<ProxyDocument>(std::move(entry), message, &context.SessionDefaultValues(),
                                        updateTimestamp, false, isBinary, withHeader);
    return FinishOpen(context, result, identifier, message, FE::SchemaReference(), instantiateAllElements,
                      isBinary, {}, {}, 0, document);
}

} // namespace TealProxy::ProxyFunctions
