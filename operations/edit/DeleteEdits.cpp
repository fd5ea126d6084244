// deleteElement and deleteElements: elements taken out of the tree. The removed nodes are not
// freed: they go to the call's one undo record, pushed before the answer is rendered so that a
// failing rendering never leaves a removed node without an owner.
#include "proxy/json/ProxyError.h"
#include "operations/edit/EditArguments.h"
#include "operations/edit/ElementLookup.h"
#include "operations/edit/TreeEdits.h"
#include "operations/edit/TreeLinks.h"
#include "operations/edit/TreeResult.h"
#include "operations/undo/UndoRecords.h"
#include "proxy/document/ProxyDocument.h"

#include <vector>

namespace TealProxy::Operations {

namespace {

namespace FE = Forms::Engine;
using FE::MtfNode;
using ProxyFunctions::DeleteDo;

void Remove(ProxyContext& context, ProxyDocument& document, MtfNode* node, MtfNode* previous, MtfNode* parent)
{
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
    const ElementLookup found = FindElement(document, Required(args, "path", __LINE__));
    JsonUtil::Value reply = JsonUtil::Value::object();
    if (found.node) {
        Remove(context, document, found.node, found.previous, found.parent);
        document.ResetGhostItems();
        AddTreeResult(document, reply, ParentMode(found.parent));
    }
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
    const ElementLookup start = FindElement(document, Required(args, "start", __LINE__));
    const ElementLookup end = FindElement(document, Required(args, "end", __LINE__));
    JsonUtil::Value reply = JsonUtil::Value::object();
    if (!start.node) {
        return AnswerEdit(context, reply);
    }
    // An end that is not a later sibling of the start (a stale id, another level) would let the
    // walk run to the end of the message: nothing is deleted then.
    const MtfNode* last = start.node;
    while (last && last != end.node) {
        last = last->next;
    }
    if (!end.node || !last) {
        ProxyContext::ThrowError(ErrorCode::kBadArgument, "end");
    }
    // Rows of a table between start and end go; siblings of another field number stay. All go
    // into one record, so one undo brings the whole run back.
    context.RequireUndoPush(false);
    std::vector<ProxyFunctions::DeleteRunDo::Removed> removed;
    MtfNode* previous = start.previous;
    for (MtfNode* node = start.node; node;) {
        MtfNode* next = node->next;
        if (node != end.node && node->GetFieldNumber() != end.node->GetFieldNumber()) {
            previous = node;
        } else {
            removed.push_back({previous, TakeOutOfTree(document, node, previous)});
        }
        if (node == end.node) {
            break;
        }
        node = next;
    }
    context.PushUndo(
        std::make_shared<ProxyFunctions::DeleteRunDo>(context, start.parent, std::move(removed)));
    document.ResetGhostItems();
    TreeExpandOptions options;
    options.node = start.parent;
    options.recurse = true;
    AddTreeResult(document, reply, options);
    return AnswerEdit(context, reply);
}

} // namespace TealProxy::Operations
