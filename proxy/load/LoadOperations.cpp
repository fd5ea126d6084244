#include "proxy/load/LoadOperations.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "formsengine/Engine.h"
#include "proxy/ArgumentParsing.h"
#include "proxy/ProgressSpinner.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/FileText.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/document/SeenFile.h"
#include "proxy/json/ProxyError.h"
#include "proxy/load/DocumentOpening.h"
#include "proxy/load/MessageArguments.h"
#include "proxy/load/MessageFile.h"
#include "proxy/load/OpenAttempt.h"
#include "proxy/load/TemplateArgs.h"
#include "proxy/load/TreeText.h"

#include <string>

using TealConfig::GetConfigBool;

namespace TealProxy::ProxyFunctions {

namespace {

namespace FE = Forms::Engine;

bool RequiredBool(const JsonUtil::Value& arguments, const char* name)
{
    return JsonUtil::RequiredBool(arguments, name, "LoadDocument", __LINE__);
}

// The member's value when it is present as a JSON boolean.
void ReadFlag(const JsonUtil::Value& arguments, const char* name, bool& flag)
{
    const auto found = arguments.find(name);
    if (found != arguments.end() && found->is_boolean()) {
        flag = found->get<bool>();
    }
}

// Tree edits do not touch the stored text: it is brought up to date with the tree before a parse
// reads it, so that no edit since the last text view is lost and no undone one comes back; a tree
// its text form cannot hold unchanged is refused (TreeText).
void FormatTreeIntoText(ProxyDocument& document)
{
    if (const std::optional<std::string> text = TreeText(document)) {
        document.ReplaceMessageText(*text);
    }
}

} // namespace

std::string LoadMessage(ProxyContext& context, const std::string& arguments)
{
    {
        ProxyProgressSpinner spinner(context);
        FE::UpdateSchemasIfNeeded(&spinner);
    }
    const OpenAttempt attempt(context);
    context.TextAfter().clear();
    context.TextBefore().clear();
    const JsonUtil::Value args = ParseArgumentsOr50006(arguments);
    const JsonUtil::Value& value = JsonUtil::GetMemberConst(args, "message", "LoadDocument", __LINE__);
    const TemplateArgs templateArgs = ReadTemplateArgs(args);
    const MessageText message = MessageTextArgument(args, value);
    const bool bestMatch = RequiredBool(args, "bestMatch");
    OpenFlags flags;
    flags.bestMatch = bestMatch;
    flags.updateTimestamp = JsonUtil::GetBool(args, "updateTimestamp", true);
    flags.instantiateAllElements = JsonUtil::GetBool(args, "instantiateAllElements", false);
    flags.importFile = JsonUtil::GetBool(args, "importFile", false);
    flags.isBinary = message.isBinary;
    if (message.text.empty()) {
        ThrowProxyError(ErrorCode::kEmptyMessage, "OpenMessage");
    }
    context.DocumentFileName().clear();
    context.DocumentFileSeen().reset();

    std::string result;
    if (templateArgs.Given()) {
        OpenDocumentWithTemplate(context, result, message.text, flags.instantiateAllElements, templateArgs,
                                 flags.updateTimestamp, message.isBinary);
    } else {
        OpenDocument(context, result, &message.text, flags);
    }
    if (const auto& document = context.CurrentDocument()) {
        std::string name = document->GetTemplateEntry().name;
        if (!name.empty()) {
            name += ".tlx";
        }
        context.DocumentFileName() = name;
    }
    return result;
}

std::string LoadMessageFromFile(ProxyContext& context, const std::string& arguments)
{
    const OpenAttempt attempt(context);
    context.TextAfter().clear();
    context.TextBefore().clear();
    const JsonUtil::Value args = ParseArgumentsOr50006(arguments);
    const std::string path = JsonUtil::GetString(args, "path", "");
    const std::string file = JsonUtil::GetString(args, "file", "");
    OpenFlags flags;
    flags.bestMatch = RequiredBool(args, "bestMatch");
    flags.importFile = RequiredBool(args, "importFile");
    flags.instantiateAllElements = JsonUtil::GetBool(args, "instantiateAllElements", false);
    flags.updateTimestamp = true;
    const TemplateArgs templateArgs = ReadTemplateArgs(args);

    std::string text;
    if (file.empty()) {
        if (!context.UploadedDocumentPath().empty()) {
            text = ReadMessageFile(context.UploadedDocumentPath(), MessageFileSizeLimit());
        }
        // A browser's upload is decoded once, as a file of the same bytes is: a text may be a
        // packet's armour, which opens as the packet. A text loses its carriage returns, a
        // packet's are data.
        FileMessage message =
            MessageFromFileBytes(std::move(text), IsVmfFile(context.UploadedDocumentName()));
        if (!message.isBinary) {
            std::erase(message.text, '\r');
        }
        context.TextBefore() = std::move(message.before);
        context.TextAfter() = std::move(message.after);
        text = std::move(message.text);
        flags.isBinary = message.isBinary;
        // The upload's name and form become the document's only when it opens (OpenAttempt).
        context.DocumentFileName() = context.UploadedDocumentName();
        context.DocumentFileSeen().reset();
    } else {
        const std::string fullPath = JoinPaths(context.HomeFolder(), path, file);
        // Seen before it is read: a write by someone else from here on shows at the next save.
        context.DocumentFileSeen() = SeeFile(fullPath);
        // Checked and opened at once, and read through that descriptor: a link changed after the
        // check cannot lead the read elsewhere.
        FileMessage message =
            MessageFromFileBytes(ReadBrowserFile(fullPath, MessageFileSizeLimit()), IsVmfFile(fullPath));
        context.TextBefore() = std::move(message.before);
        context.TextAfter() = std::move(message.after);
        text = std::move(message.text);
        flags.isBinary = message.isBinary;
        context.DocumentFileName() = file;
        context.DocumentPath() = fullPath;
    }

    // An empty file (or upload) holds no message to match templates against: said as loadMessage
    // says it of an empty text.
    if (text.empty()) {
        ThrowProxyError(ErrorCode::kEmptyMessage, "OpenMessage");
    }
    // The auto-recover copy of the open document goes once the new one has opened.
    std::string result;
    if (templateArgs.Given()) {
        return OpenDocumentWithTemplate(context, result, text, flags.instantiateAllElements, templateArgs,
                                        true, flags.isBinary);
    }
    return OpenDocument(context, result, &text, flags);
}

std::string ReparseMessage(ProxyContext& context, const std::string& arguments)
{
    const JsonUtil::Value args = ParseArgumentsOr50006(arguments);
    bool reset = false;
    OpenFlags flags;
    flags.bestMatch = false;
    flags.reidentify = false;
    flags.updateTimestamp = true;
    bool emptyMandatoryFields = false;
    auto& document = context.CurrentDocument();
    if (!args.is_null()) {
        if (args.is_object()) {
            ReadFlag(args, "resetCache", reset);
            const auto found = args.find("bestMatch");
            if (found != args.end() && found->is_boolean()) {
                flags.bestMatch = found->get<bool>();
                reset = true;
                flags.reidentify = true;
            } else if (found == args.end() && !document) {
                flags.bestMatch = GetConfigBool(ConfigKeys::BestTemplate, ConfigKeys::kBestTemplate);
                if (flags.bestMatch) {
                    reset = true;
                    flags.reidentify = true;
                }
            }
            ReadFlag(args, "emptyMandatoryFields", emptyMandatoryFields);
            flags.instantiateAllElements = JsonUtil::GetBool(args, "instantiateAllElements", false);
        }
    }
    if (document && !emptyMandatoryFields) {
        if (reset) {
            document->ResetElementCaches();
        }
        FormatTreeIntoText(*document);
    } else if (emptyMandatoryFields && document && document->Root() != nullptr) {
        document->SetMetaDataSent(false);
        JsonUtil::Value reply = JsonUtil::Value::object();
        const auto& pending = context.CurrentTemplate();
        JsonUtil::SetBool(reply, "readOnly", pending && pending->IsReadOnly());
        return JsonUtil::Write(reply);
    }
    std::string result;
    return OpenDocument(context, result, nullptr, flags);
}

std::string RevertChangesMadeDuringParsing(ProxyContext& context, const std::string&)
{
    if (const auto& document = context.CurrentDocument()) {
        if (!document->TextBeforeParsing().empty()) {
            document->ReplaceMessageText(document->TextBeforeParsing());
            document->SetTree({});
        }
    }
    return "{}";
}

void RegisterLoadOperations(OperationTable& table)
{
    table.Set("loadMessage", &LoadMessage);
    table.Set("loadMessageFromFile", &LoadMessageFromFile);
    table.Set("reparseMessage", &ReparseMessage);
    table.Set("revertChangesMadeDuringParsing", &RevertChangesMadeDuringParsing);
}

} // namespace TealProxy::ProxyFunctions
