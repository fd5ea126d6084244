// deleteElement and deleteElements: elements taken out of the tree. The removed nodes are not
// freed: they go to the call's one undo record, pushed before the answer is rendered so that a
// failing rendering never leaves a removed node without an owner.
#include "operations/edit/EditArguments.h"
#include "operations/edit/ElementLookup.h"
#include "operations/edit/TreeEdits.h"
#include "operations/edit/TreeLinks.h"
#include "operations/edit/TreeResult.h"
#include "operations/undo/UndoRecords.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/json/ProxyError.h"

#include <vector>

namespace TealProxy::Operations {

namespace {

namespace FE = Forms::Engine;
using FE::MtfNode;
using ProxyFunctions::DeleteDo;

// The sets at or below a node: a set, or the sets of a segment.
std::size_t SetsAtOrBelow(const MtfNode* node)
{
    if (node->GetType() == FE::kMtfSet) {
        return 1;
    }
    std::size_t sets = 0;
    for (const MtfNode* child = node->GetFirstChild(); child; child = child->next) {
        sets += SetsAtOrBelow(child);
    }
    return sets;
}

// A message keeps at least one set: its text cannot be written without one, and a document whose
// tree has none would go on showing its stored text. Refuses (50006 naming the argument) a deletion
// of the nodes going that would leave no set anywhere in the message, in a segment or at its top.
void RequireMessageKeepsASet(const ProxyDocument& document, const std::vector<const MtfNode*>& going,
                             const char* argument)
{
    std::size_t sets = 0;
    for (const MtfNode* node = document.Root(); node; node = node->next) {
        sets += SetsAtOrBelow(node);
    }
    std::size_t taken = 0;
    for (const MtfNode* node : going) {
        taken += SetsAtOrBelow(node);
    }
    if (sets > 0 && taken >= sets) {
        JsonUtil::ThrowBadArgument(argument, "a message keeps at least one set");
    }
}

void Remove(ProxyContext& context, ProxyDocument& document, MtfNode* node, MtfNode* previous, MtfNode* parent)
{
    RequireMessageKeepsASet(document, {node}, "path");
    context.RequireUndoPush(false);
    FE::MtfNodeList removed = TakeOutOfTree(document, node, previous);
    context.PushUndo(std::make_shared<DeleteDo>(context, previous, parent, nullptr, std::move(removed)));
}

} // namespace

std::string DeleteElement(ProxyContext& context, const std::string& arguments)
{
    std::optional<EditCall> call = StartEdit(context, arguments);
    if (!call) {
        return "";
    }
    ProxyDocument& document = call->document;
    const JsonUtil::Value& args = call->arguments;
    const ElementLookup found = FindNode(document, Required(args, "path", __LINE__), "path");
    Remove(context, document, found.node, found.previous, found.parent);
    document.ResetGhostItems();
    JsonUtil::Value reply = JsonUtil::Value::object();
    AddTreeResult(document, reply, ParentMode(found.parent));
    return AnswerEdit(context, reply);
}

std::string DeleteElements(ProxyContext& context, const std::string& arguments)
{
    std::optional<EditCall> call = StartEdit(context, arguments);
    if (!call) {
        return "";
    }
    ProxyDocument& document = call->document;
    const JsonUtil::Value& args = call->arguments;
    const ElementLookup start = FindNode(document, Required(args, "start", __LINE__), "start");
    const ElementLookup end = FindNode(document, Required(args, "end", __LINE__), "end");
    // An end that is not a later sibling of the start (another level, before the start) would let
    // the walk run to the end of the message: nothing is deleted then.
    const MtfNode* last = start.node;
    while (last && last != end.node) {
        last = last->next;
    }
    if (!last) {
        ProxyContext::ThrowError(ErrorCode::kBadArgument, "end");
    }
    // Rows of a table between start and end go; siblings of another field number stay. Which go
    // is known before the first is taken out, so a run the message cannot lose changes nothing.
    struct Going
    {
        MtfNode* node;
        MtfNode* previous; // the sibling before it once the nodes before it are out
    };
    std::vector<Going> going;
    MtfNode* previous = start.previous;
    for (MtfNode* node = start.node;; node = node->next) {
        if (node != end.node && node->GetFieldNumber() != end.node->GetFieldNumber()) {
            previous = node;
        } else {
            going.push_back({node, previous});
        }
        if (node == end.node) {
            break;
        }
    }
    std::vector<const MtfNode*> nodes;
    nodes.reserve(going.size());
    for (const Going& node : going) {
        nodes.push_back(node.node);
    }
    RequireMessageKeepsASet(document, nodes, "start");
    // All go into one record, so one undo brings the whole run back.
    context.RequireUndoPush(false);
    std::vector<ProxyFunctions::DeleteRunDo::Removed> removed;
    removed.reserve(going.size());
    for (const Going& node : going) {
        removed.push_back({node.previous, TakeOutOfTree(document, node.node, node.previous)});
    }
    context.PushUndo(
        std::make_shared<ProxyFunctions::DeleteRunDo>(context, start.parent, std::move(removed)));
    document.ResetGhostItems();
    JsonUtil::Value reply = JsonUtil::Value::object();
    TreeExpandOptions options;
    options.node = start.parent;
    options.recurse = true;
    AddTreeResult(document, reply, options);
    return AnswerEdit(context, reply);
}

} // namespace TealProxy::Operations
