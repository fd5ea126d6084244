// insertElement and insertElements: elements built from the browser's node objects and linked
// after an element or as its first children. Each new node has its own undo record.
#include "WebServer/Common/ProxyError.h"
#include "operations/edit/EditArguments.h"
#include "operations/edit/ElementLookup.h"
#include "operations/edit/NodeFromJson.h"
#include "operations/edit/TreeEdits.h"
#include "operations/edit/TreeLinks.h"
#include "operations/edit/TreeResult.h"
#include "operations/undo/UndoRecords.h"
#include "proxy/document/ProxyDocument.h"

namespace TealProxy::Operations {

namespace {

namespace FE = Forms::Engine;
using FE::MtfNode;

// insertElement answers each node as it goes and pushes each record as the call's one push (so
// several nodes need a compound operation); insertElements forces its pushes and answers once.
enum class Batch
{
    NodeByNode,
    AllAtOnce
};

std::string Insert(ProxyContext& context, const std::string& arguments, Batch batch)
{
    std::optional<EditCall> call = StartEdit(context, arguments);
    if (!call) {
        return "";
    }
    ProxyDocument& document = call->document;
    const JsonUtil::Value& args = call->arguments;
    const JsonUtil::Value& path = Required(args, "path", __LINE__);
    const std::string point = JsonUtil::AsString(Required(args, "insertionPoint", __LINE__));
    const JsonUtil::Value& message = Required(args, "message", __LINE__);
    const bool tableRow = JsonUtil::GetBool(args, "tableRow", false);

    JsonUtil::Value reply = JsonUtil::Value::object();
    const ElementLookup found = FindElement(document, path);
    if (!found.found) {
        return AnswerEdit(context, reply);
    }
    MtfNode* after = nullptr;
    MtfNode* parent = nullptr;
    if (found.node) {
        if (point == "asSuccessor") {
            after = found.node;
            parent = found.parent;
        } else if (point == "asFirstChild") {
            parent = found.node;
        } else {
            ProxyContext::ThrowError(ErrorCode::kBadArgument, point);
        }
    }
    const MtfNode* referenceRow = found.node && tableRow && point != "asFirstChild" ? found.node : nullptr;
    const bool force = batch == Batch::AllAtOnce;
    // One node answered: its part of the tree, which for a top-level element lists the whole top
    // level, is written straight into the answer's text.
    const bool asText = batch == Batch::NodeByNode && message.is_array() && message.size() == 1;
    std::string text;
    MtfNode* firstInserted = nullptr;
    if (message.is_array()) {
        for (const JsonUtil::Value& object : message) {
            // A push that would be refused is refused before the tree changes.
            context.RequireUndoPush(force);
            FE::MtfNodeList built = BuildNodeFromJson(document, object, referenceRow);
            if (!built) {
                break;
            }
            MtfNode* node = built.release();
            LinkIntoTree(document, node, after, parent);
            context.PushUndo(
                std::make_shared<ProxyFunctions::DeleteDo>(context, after, parent, node, nullptr), force);
            document.ResetGhostItems();
            if (asText) {
                text = "{";
                AddTreeResult(document, text, StartIncluded(node, true));
            } else if (batch == Batch::NodeByNode) {
                AddTreeResult(document, reply, StartIncluded(node, true));
            }
            firstInserted = firstInserted ? firstInserted : node;
            after = node;
        }
    }
    if (batch == Batch::AllAtOnce && firstInserted) {
        TreeExpandOptions options = StartIncluded(firstInserted, true);
        options.includeFollowing = true;
        AddTreeResult(document, reply, options);
    }
    if (!text.empty()) {
        JsonUtil::Value tail = JsonUtil::Value::object();
        context.AddUndoStateToJson(tail);
        AppendMembers(text, tail);
        text += '}';
        return text;
    }
    return AnswerEdit(context, reply);
}

} // namespace

std::string InsertElement(ProxyContext& context, const std::string& arguments)
{
    return Insert(context, arguments, Batch::NodeByNode);
}

std::string InsertElements(ProxyContext& context, const std::string& arguments)
{
    return Insert(context, arguments, Batch::AllAtOnce);
}

} // namespace TealProxy::Operations
