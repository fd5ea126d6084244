#include "proxy/query/MessageTree.h"

#include "base/log/ProgramLog.h"
#include "formsengine/Engine.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/document/SchemaReferenceJson.h"
#include "proxy/json/ProxyError.h"
#include "proxy/jsoncache/JsonCache.h"
#include "proxy/load/LoadOperations.h"
#include "proxy/query/TreePreparation.h"
#include "proxy/tree/ParseTreeExpand.h"
#include "proxy/tree/ParseTreeSearch.h"
#include "proxy/tree/TreeSearchOper.h"

#include <stdexcept>

namespace TealProxy::ProxyFunctions {

namespace {

namespace FE = Forms::Engine;

constexpr int kPrunedMessage = 20007;

std::size_t g_metaDataBuilds = 0;
constexpr std::size_t kTreeBytesPerMessageByte = 8;

// The node the path names; an empty path names the whole message (null).
MtfNode* FindPathNode(ProxyDocument& document, const JsonUtil::Value& path)
{
    FindNodeOper found;
    ParseTreeSearch search;
    if (!search.Find(document.Root(), path, &found)) {
        ThrowProxyError(ErrorCode::kBadArgument, "Could not find path argument in getMessageTree");
    }
    return found.node;
}

void AddContextMembers(ProxyContext& context, const ProxyDocument& document, JsonUtil::Value& reply)
{
    context.AddUndoStateToJson(reply);
    if (!context.TextBefore().empty()) {
        JsonUtil::SetString(reply, "before", context.TextBefore());
    }
    if (!context.TextAfter().empty()) {
        JsonUtil::SetString(reply, "after", context.TextAfter());
    }
    if (document.ParseCode() == kPrunedMessage) {
        JsonUtil::SetBool(reply, "messageWillBePruned", true);
    }
}

std::string UnparsableReply(ProxyContext& context, ProxyDocument& document)
{
    JsonUtil::Value reply = JsonUtil::Value::object();
    JsonUtil::SetBool(reply, "unableToParseMessage", true);
    FE::SchemaReference inMessage;
    FE::ExtractChange4SchemaInfo(document.Message().GetText(), inMessage);
    SchemaReferenceToJson(reply, inMessage, "schemaReferenceInMessage", &document);
    SchemaReferenceToJson(reply, document.GetSchemaReference(), "schemaReference", &document);
    // The history stays: the replacement that left a text no message parses from is undone like
    // any other edit, and the records before it point into the tree its record holds.
    AddContextMembers(context, document, reply);
    return JsonUtil::Write(reply);
}

// The document's metadata text, built once for the template as it stands: the browser asks for it
// with every whole tree.
const std::string& KeptMetaDataText(ProxyDocument& document)
{
    if (const std::string* kept = document.KeptMetaData()) {
        return *kept;
    }
    ++g_metaDataBuilds;
    document.ResetElementCaches();
    JsonUtil::Value reply = JsonUtil::Value::object();
    JsonUtil::AddNode(reply, "sets", JsonUtil::NodeKind::Array);
    JsonUtil::AddNode(reply, "fields", JsonUtil::NodeKind::Array);
    document.TemplateMetaDataToJson(reply["sets"], reply["fields"], true);
    document.KeepMetaData(JsonUtil::Write(reply));
    return *document.KeptMetaData();
}

// Joins the metadata object's members into the reply text.
void MergeDirectly(ProxyDocument& document, std::string& text)
{
    const std::string& metadata = KeptMetaDataText(document);
    if (metadata.size() < 2 || text.empty()) {
        return;
    }
    // The reply's closing brace gives way to the metadata's members, without a second copy of the reply.
    text.pop_back();
    text.reserve(text.size() + metadata.size());
    text += ',';
    text.append(metadata, 1);
}

// Joins the template's metadata through its cache file. Returns false (text untouched) when the
// cache cannot be used; a JSONCacheException or an engine exception propagates.
bool MergeThroughCache(ProxyContext& context, const ProxyDocument& document, std::string& text)
{
    if (document.GetTemplateId().IsStandard()) {
        return false; // no file of its own, so no cache beside it
    }
    const std::string path = ProxyFunctions::GetTemplatePath(document.GetTemplateId());
    if (!JsonCacheExists(path)) {
        WriteJsonCache(GetTemplateMetaData(context, ""), path);
    }
    if (!JsonCacheExists(path)) {
        return false; // the template's folder cannot be written
    }
    ReadJsonCache(text, path);
    return true;
}

void MergeTemplateMetaData(ProxyContext& context, ProxyDocument& document, std::string& text)
{
    try {
        if (MergeThroughCache(context, document, text)) {
            return;
        }
    } catch (const JSONCacheException&) {
        ThrowProxyError(ErrorCode::kJsonCache, "JSONCache::ReadCacheFile");
    } catch (const FE::Exception& error) {
        // -1: the engine has nothing to cache for this template (no file of its own).
        if (error.Aux() != -1) {
            throw;
        }
    }
    MergeDirectly(document, text);
}

// Appends the members of an object's text to the open object out.
void AppendMembers(std::string& out, const std::string& object)
{
    if (object.size() <= 2) {
        return;
    }
    if (out.back() != '{') {
        out += ',';
    }
    out.append(object, 1, object.size() - 2);
}

// The reply without the template metadata. The tree, most of the reply, is written straight into
// its text: a JSON value of a whole message would take many times the text's size.
std::string TreeReplyText(ProxyContext& context, ProxyDocument& document, const TreeExpandOptions& options)
{
    std::string text = "{";
    if (options.node == nullptr) {
        // Room for the whole tree (a few times the text of the message as opened) and the
        // metadata joined later, so that the text is not copied again and again as it grows;
        // room never written to costs no memory.
        text.reserve(kTreeBytesPerMessageByte * document.TextBeforeParsing().size());
        text += "\"title\":";
        JsonUtil::AppendQuoted(document.GetTitle(), text);
    }
    FE::MtfTree tree(document.Root());
    ParseTreeExpand expand(document, tree, text, options);
    JsonUtil::Value rest = JsonUtil::Value::object();
    JsonUtil::SetInt(rest, "RMKS", document.GetRemarksSetting());
    JsonUtil::SetBool(rest, "FreeTexts", !document.GetMessageDefinition().pseudoSets.empty());
    JsonUtil::SetBool(rest, "NarrEnabled", document.IsNarrEnabled());
    JsonUtil::SetBool(rest, "AmpnEnabled", document.IsAmpnEnabled());
    JsonUtil::SetString(rest, "StandardType", document.GetStandardName());
    JsonUtil::SetString(rest, "NoDataMarker", std::string(1, document.GetNoDataMarker()));
    AddContextMembers(context, document, rest);
    AppendMembers(text, JsonUtil::Write(rest));
    text += '}';
    return text;
}

} // namespace

std::string GetTemplatePath(const FE::TemplateId& id)
{
    std::string path = FE::GetTemplatePath(id);
    if (path.empty()) {
        ThrowProxyError(ErrorCode::kTemplatePath, "ProxyContext::GetTemplatePath");
    }
    return path;
}

std::string GetTemplateMetaData(ProxyContext& context, const std::string&)
{
    const auto& document = context.CurrentDocument();
    return document ? KeptMetaDataText(*document) : std::string();
}

std::size_t TemplateMetaDataBuilds()
{
    return g_metaDataBuilds;
}

std::string GetMessageTree(ProxyContext& context, const std::string& arguments)
{
    if (!context.CurrentDocument()) {
        return R"({"unableToParseMessage":true})";
    }
    if (context.CurrentDocument()->Root() == nullptr) {
        ReparseMessage(context, R"({"resetCache":true,"emptyMandatoryFields":true})");
        if (!context.CurrentDocument()) {
            return R"({"unableToParseMessage":true})";
        }
        ProxyDocument& document = *context.CurrentDocument();
        if (document.Root() == nullptr && !document.IsVmf()) {
            return UnparsableReply(context, document);
        }
    }
    ProxyDocument& document = *context.CurrentDocument();

    JsonUtil::Value args;
    try {
        args = JsonUtil::Parse(arguments);
    } catch (const std::invalid_argument&) {
        args = nullptr;
    }
    TreeExpandOptions options;
    bool collapseAll = false;
    const JsonUtil::Value* path = nullptr;
    if (args.is_object()) {
        const auto found = args.find("path");
        if (found != args.end() && found->is_array()) {
            path = &*found;
        }
        const auto flag = [&](const char* name, bool& value) {
            const auto member = args.find(name);
            if (member != args.end() && member->is_boolean()) {
                value = member->get<bool>();
            }
        };
        flag("recurse", options.recurse);
        flag("excludeEmptyElements", options.excludeEmptyElements);
        flag("excludeDataPickers", options.excludeDataPickers);
        flag("excludeGhosts", options.excludeGhosts);
        flag("collapseAllFields", collapseAll);
    }
    MtfNode* node = path != nullptr ? FindPathNode(document, *path) : nullptr;
    const bool whole = node == nullptr;
    int replaced = 0;
    if (collapseAll) {
        replaced += CollapseCompositeFields(document, document.Root());
    }
    replaced += ReplaceHiddenAlternatives(document, document.Root());
    // Reading the tree keeps the undo history: the browser reads the whole tree between edits, and
    // every edit before must stay undoable. Only nodes replaced here end it, since undo records
    // may hold them (and the focus may be one of them).
    if (replaced > 0) {
        context.ResetUndoStack();
        if (!whole) {
            node = FindPathNode(document, *path);
        }
    }

    options.node = node;
    options.withLists = !whole;
    std::string text = TreeReplyText(context, document, options);
    if (whole) {
        MergeTemplateMetaData(context, document, text);
    }
    return text;
}

void RegisterTreeQueries(OperationTable& table)
{
    table.Set("getMessageTree", &GetMessageTree);
    table.Set("getTemplateMetaData", &GetTemplateMetaData);
}

} // namespace TealProxy::ProxyFunctions
