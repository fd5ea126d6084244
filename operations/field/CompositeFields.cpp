// expandCompositeField and collapseCompositeField: a composite field switches between its one-text
// form and its form with one node per sub-field. The old form stays in a ReplaceDo record, so undo
// and redo switch back and forth.
#include "operations/edit/EditArguments.h"
#include "operations/edit/ElementLookup.h"
#include "operations/edit/TreeLinks.h"
#include "operations/edit/TreeResult.h"
#include "operations/field/FieldEdits.h"
#include "operations/undo/UndoRecords.h"
#include "proxy/document/ProxyDocument.h"

namespace TealProxy::Operations {

namespace {

using Forms::Engine::kMtfComposite;
using Forms::Engine::kMtfField;
using Forms::Engine::MtfNode;
using Forms::Engine::MtfNodeList;

constexpr const char* kUnit = "ExpandCompositeField";

// Puts replacement in the place of the node found, with its undo record, and renders it.
std::string Replace(ProxyContext& context, ProxyDocument& document, const ElementLookup& found,
                    MtfNodeList replacement)
{
    context.RequireUndoPush(false);
    MtfNode* fresh = replacement.release();
    MtfNodeList old = ReplaceInTree(document, found.node, found.previous, fresh);
    context.PushUndo(std::make_shared<ProxyFunctions::ReplaceDo>(context, found.previous, found.parent, fresh,
                                                                 std::move(old)));
    document.ResetGhostItems();
    JsonUtil::Value reply = JsonUtil::Value::object();
    AddTreeResult(document, reply, StartIncluded(fresh, true));
    return JsonUtil::Write(reply);
}

} // namespace

// The value of a collapsed composite: its sub-field texts joined. Outside VMF an empty join gives
// no value and a join of hyphens only gives one hyphen.
std::optional<std::string> CollapsedValue(const MtfNode* composite, bool vmf)
{
    std::string joined = composite->GetValueText();
    if (vmf) {
        return joined;
    }
    if (joined.empty()) {
        return std::nullopt;
    }
    if (joined.find_first_not_of('-') == std::string::npos) {
        return std::string("-");
    }
    return joined;
}

std::string ExpandCompositeField(ProxyContext& context, const std::string& arguments)
{
    std::optional<EditCall> call = StartEdit(context, arguments);
    if (!call) {
        return "";
    }
    const ElementLookup found =
        FindNode(call->document, JsonUtil::GetMemberConst(call->arguments, "path", kUnit, __LINE__), "path");
    if (found.node->GetType() != kMtfField) {
        return "{}";
    }
    MtfNodeList composite = call->document.ExpandCompositeField(found.node);
    if (!composite) {
        return "{}";
    }
    return Replace(context, call->document, found, std::move(composite));
}

std::string CollapseCompositeField(ProxyContext& context, const std::string& arguments)
{
    std::optional<EditCall> call = StartEdit(context, arguments);
    if (!call || !JsonUtil::HasMember(call->arguments, "path")) {
        return "";
    }
    const ElementLookup found = FindNode(call->document, call->arguments["path"], "path");
    if (found.node->GetType() != kMtfComposite) {
        return "{}";
    }
    MtfNodeList field =
        MsgDefHelper::NewFieldNode(found.node->GetSetNumber(), found.node->GetFieldNumber(), false);
    if (const std::optional<std::string> value = CollapsedValue(found.node, call->document.IsVmf())) {
        field->SetText(value->c_str());
    }
    return Replace(context, call->document, found, std::move(field));
}

} // namespace TealProxy::Operations
