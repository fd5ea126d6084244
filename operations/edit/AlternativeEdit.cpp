// changeAlternative: a field is replaced by a new node of another definition entry (another
// alternative of its position), keeping the value.
#include "operations/edit/EditArguments.h"
#include "operations/edit/ElementLookup.h"
#include "operations/edit/TreeEdits.h"
#include "operations/edit/TreeLinks.h"
#include "operations/edit/TreeResult.h"
#include "operations/undo/UndoRecords.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/json/ProxyError.h"

namespace TealProxy::Operations {

namespace {

namespace FE = Forms::Engine;
using FE::MtfNode;

// The field at the same place in the previous row of a table: when the addressed node's parent
// follows a field group, the member of that group standing where the node stands in its parent.
const MtfNode* FindPreviousRowField(const ProxyDocument& document, const JsonUtil::Value& path)
{
    const ElementLookup node = FindElement(document, path, "path");
    const ElementLookup parent = FindElement(document, ParentPath(path), "path");
    if (!node.node || !parent.node || !parent.previous || parent.previous->GetType() != FE::kMtfFieldGroup) {
        return nullptr;
    }
    const MtfNode* mine = parent.node->GetFirstChild();
    const MtfNode* theirs = parent.previous->GetFirstChild();
    for (; mine && theirs; mine = mine->next, theirs = theirs->next) {
        if (mine == node.node) {
            return theirs;
        }
    }
    return nullptr;
}

// The value carried over: the node's own text, or an expanded composite's sub-field texts joined.
std::string KeptValue(const MtfNode* node)
{
    if (!node->HasText()) {
        return node->GetValueText();
    }
    const char* text = node->GetText();
    return text ? text : "";
}

bool IsValueKind(const MtfNode* node)
{
    const int type = node->GetType();
    return type >= FE::kMtfComposite && type <= FE::kMtfSubfield;
}

} // namespace

std::string ChangeAlternative(ProxyContext& context, const std::string& arguments)
{
    std::optional<EditCall> call = StartEdit(context, arguments);
    if (!call) {
        return "";
    }
    ProxyDocument& document = call->document;
    const JsonUtil::Value& args = call->arguments;
    const JsonUtil::Value& path = Required(args, "path", __LINE__);
    const int productionNo = RequiredInt(args, "productionNo", kEditUnit, __LINE__);
    const int automatNo = RequiredInt(args, "automatNo", kEditUnit, __LINE__);

    const ElementLookup found = FindNode(document, path, "path");
    // Only a field can change to another entry of the definition, and only to an entry that exists.
    if (!IsValueKind(found.node) || !document.GetFieldDefinition(productionNo, automatNo)) {
        ProxyContext::ThrowError(ErrorCode::kBadArgument, "");
    }
    const MtfNode* counterpart = FindPreviousRowField(document, path);
    const std::string value = KeptValue(found.node);
    FE::MtfNodeList built = document.NewFieldInstance(productionNo, automatNo, true, counterpart);
    if (!value.empty()) {
        built->SetText(value.c_str());
    }
    context.RequireUndoPush(false);
    MtfNode* fresh = built.release();
    FE::MtfNodeList old = ReplaceInTree(document, found.node, found.previous, fresh);
    context.PushUndo(std::make_shared<ProxyFunctions::ReplaceDo>(context, found.previous, found.parent, fresh,
                                                                 std::move(old)));
    document.ResetGhostItems();
    JsonUtil::Value reply = JsonUtil::Value::object();
    AddTreeResult(document, reply, StartIncluded(fresh, false));
    return AnswerEdit(context, reply);
}

} // namespace TealProxy::Operations
