// deleteElement and deleteElements: elements taken out of the tree. The removed nodes are not
// freed: each goes to its own undo record, pushed before the answer is rendered so that a failing
// rendering never leaves a removed node without an owner.
#include "operations/edit/EditArguments.h"
#include "operations/edit/ElementLookup.h"
#include "operations/edit/TreeEdits.h"
#include "operations/edit/TreeLinks.h"
#include "operations/edit/TreeResult.h"
#include "operations/undo/UndoRecords.h"
#include "proxy/document/ProxyDocument.h"

namespace TealProxy::Operations {

namespace {

namespace FE = Forms::Engine;
using FE::MtfNode;
using ProxyFunctions::DeleteDo;

void Remove(ProxyContext& context, ProxyDocument& document, MtfNode* node, MtfNode* previous, MtfNode* parent,
            bool force)
{
    context.RequireUndoPush(force);
    FE::MtfNodeList removed = TakeOutOfTree(document, node, previous);
    context.PushUndo(std::make_shared<DeleteDo>(context, previous, parent, nullptr, std::move(removed)),
                     force);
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
        Remove(context, document, found.node, found.previous, found.parent, false);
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
    // Rows of a table between start and end go; siblings of another field number stay. Each row
    // has its own record, so one undo brings back one row.
    MtfNode* previous = start.previous;
    bool removedAny = false;
    for (MtfNode* node = start.node; node;) {
        MtfNode* next = node->next;
        if (node == end.node) {
            Remove(context, document, node, previous, start.parent, removedAny);
            break;
        }
        if (end.node && node->GetFieldNumber() != end.node->GetFieldNumber()) {
            previous = node;
        } else {
            Remove(context, document, node, previous, start.parent, true);
            removedAny = true;
        }
        node = next;
    }
    document.ResetGhostItems();
    TreeExpandOptions options;
    options.node = start.parent;
    options.recurse = true;
    AddTreeResult(document, reply, options);
    return AnswerEdit(context, reply);
}

} // namespace TealProxy::Operations
