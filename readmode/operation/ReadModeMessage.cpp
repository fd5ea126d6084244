/*
 * Answers getReadModeMessage. ReadCurrentDocument fetches the current document and reparses it
 * once when it has no tree; GetReadModeMessage then picks one of three replies. Without a document
 * it returns the bare unparsable flag. With a document that is still unparsable it returns that
 * flag with the schema reference named in the message text and the document's own. Otherwise it
 * fills the options, runs buildReadModeJson (the parser, then the JSON generator over the model)
 * into one open object, and appends before, after and StandardType before closing it.
 */
#include "readmode/operation/ReadModeMessage.h"

#include "proxy/json/JsonUtil.h"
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
    // An empty reply leaves no flag to read, so the message counts as uncorrected and any reparsed
    // tree is used.
    if (reply.empty()) {
        return false;
    }
    const JsonUtil::Value parsed = JsonUtil::Parse(reply);
    // A reply that is not an object, or that lacks the flag, also counts as uncorrected.
    return parsed.is_object() && JsonUtil::GetBool(parsed, "hasCorrectedFieldDescriptors", false);
}

std::string UnparsableReply(ProxyDocument& document)
{
    JsonUtil::Value result = JsonUtil::Value::object();
    JsonUtil::SetBool(result, "unableToParseMessage", true);
    Forms::Engine::SchemaReference inMessage;
    // The reference named inside the message text comes from a copy of its metadata message and is
    // reported beside the document's own reference.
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
    if (readable.document->Root() == nullptr) {
        corrected = ReparseNeededCorrections(context);
        // The reparse may have replaced the document: only the current one is read from here on.
        readable.document = context.CurrentDocument();
        if (!readable.document) {
            return readable;
        }
    }
    // A tree that exists only after corrected descriptors is ignored: root stays null and parsable
    // false, so GetReadModeMessage sends the unparsable reply.
    readable.root = corrected ? nullptr : readable.document->Root();
    readable.parsable = readable.root != nullptr;
    return readable;
}

void buildReadModeJson(Forms::Engine::MtfNode* root, MsgDefHelper& document, const ReadModeOptions& options,
                       JsonTextWriter& out)
{
    MessageParser parser(document, options);
    Forms::Engine::MtfTree tree(root);
    parser.VisitMessage(tree);
    JsonGenerator generator(options, out);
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
    // Empty arguments parse as an empty object, and a value that is not an object leaves
    // includePositionFieldMarkers false.
    const JsonUtil::Value args = JsonUtil::Parse(arguments.empty() ? std::string_view("{}") : arguments);
    options.includePositionFieldMarkers =
        args.is_object() && JsonUtil::GetBool(args, "includePositionFieldMarkers", false);

    // Written as text: a JSON value of a large message's read mode would be many times its size.
    std::string answer;
    JsonTextWriter out(answer);
    out.OpenObject();
    // buildReadModeJson writes into the object opened above; the remaining keys follow it, and
    // Close ends that same object.
    buildReadModeJson(readable.root, document, options, out);
    if (!context.TextBefore().empty()) {
        out.String("before", context.TextBefore());
    }
    if (!context.TextAfter().empty()) {
        out.String("after", context.TextAfter());
    }
    out.String("StandardType", document.GetStandardName());
    out.Close();
    return answer;
}

} // namespace TealProxy::ReadMode
