#include "readmode/operation/ReadModeMessage.h"

#include "formsengine/Engine.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/document/SchemaReferenceJson.h"
#include "proxy/load/LoadOperations.h"
#include "readmode/json/JsonGenerator.h"
#include "readmode/parser/MessageParser.h"

namespace TealProxy::ReadMode {

namespace {

// Reparses a message whose parse failed. True when the reparse needed corrected field descriptors,
// which counts as unparsable.
bool ReparseNeededCorrections(ProxyFunctions::ProxyContext& context)
{
    const std::string reply =
        ProxyFunctions::ReparseMessage(context, R"({"resetCache":true,"emptyMandatoryFields":true})");
    if (reply.empty()) {
        return false;
    }
    const JsonUtil::Value parsed = JsonUtil::Parse(reply);
    return parsed.is_object() && JsonUtil::GetBool(parsed, "hasCorrectedFieldDescriptors", false);
}

std::string UnparsableReply(ProxyDocument& document)
{
    JsonUtil::Value result = JsonUtil::Value::object();
    JsonUtil::SetBool(result, "unableToParseMessage", true);
    Forms::Engine::SchemaReference inMessage;
    Forms::Engine::ExtractChange4SchemaInfo(document.CopyMetaDataMessage().GetText(), inMessage);
    SchemaReferenceToJson(result, inMessage, "schemaReferenceInMessage", &document);
    SchemaReferenceToJson(result, document.GetSchemaReference(), "schemaReference", &document);
    return JsonUtil::Write(result);
}

} // namespace

ReadableDocument ReadCurrentDocument(ProxyFunctions::ProxyContext& context)
{
    ReadableDocument readable;
    readable.document = context.CurrentDocument();
    if (!readable.document) {
        return readable;
    }
    bool corrected = false;
    if (!readable.document->IsVmf() && readable.document->Root() == nullptr) {
        corrected = ReparseNeededCorrections(context);
        // The reparse may have replaced the document: only the current one is read from here on.
        readable.document = context.CurrentDocument();
        if (!readable.document) {
            return readable;
        }
    }
    readable.root = corrected ? nullptr : readable.document->Root();
    readable.parsable = readable.root != nullptr || (!corrected && readable.document->IsVmf());
    return readable;
}

void buildReadModeJson(Forms::Engine::MtfNode* root, MsgDefHelper& document, const ReadModeOptions& options,
                       JsonUtil::Value& result)
{
    MessageParser parser(document, options);
    Forms::Engine::MtfTree tree(root);
    parser.VisitMessage(tree);
    JsonGenerator generator(options, result);
    parser.model().accept(generator);
}

std::string GetReadModeMessage(ProxyFunctions::ProxyContext& context, const std::string& arguments)
{
    constexpr const char* kNoDocument = R"({"unableToParseMessage":true})";
    const ReadableDocument readable = ReadCurrentDocument(context);
    if (!readable.document) {
        return kNoDocument;
    }
    if (!readable.parsable) {
        return UnparsableReply(*readable.document);
    }
    ProxyDocument& document = *readable.document;

    ReadModeOptions options;
    options.Fill();
    const JsonUtil::Value args = JsonUtil::Parse(arguments.empty() ? std::string_view("{}") : arguments);
    options.includePositionFieldMarkers =
        args.is_object() && JsonUtil::GetBool(args, "includePositionFieldMarkers", false);

    JsonUtil::Value result = JsonUtil::Value::object();
    buildReadModeJson(readable.root, document, options, result);
    if (!context.TextBefore().empty()) {
        JsonUtil::SetString(result, "before", context.TextBefore());
    }
    if (!context.TextAfter().empty()) {
        JsonUtil::SetString(result, "after", context.TextAfter());
    }
    JsonUtil::SetString(result, "StandardType", document.GetStandardName());
    return JsonUtil::Write(result);
}

} // namespace TealProxy::ReadMode
