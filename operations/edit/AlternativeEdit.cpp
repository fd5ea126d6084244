// changeAlternative: a field is replaced by a new node of another alternative of its position in
// its set's definition, keeping the value.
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

// Only a field changes to another entry, and only to an alternative of its own position in its own
// set's definition (the alternatives getValidAlternatives tries): the text shows no entry number,
// so an entry of another position or set would be written where another field stands and the value
// read into that one on the next open. Refused naming the argument that does not fit.
void RequireAlternativeOf(const ProxyDocument& document, const MtfNode* field, int productionNo,
                          int automatNo)
{
    // A component of an expanded composite has no alternatives of its own: it is written as part
    // of its composite's value.
    const bool component = field->parent != nullptr && field->parent->GetType() == FE::kMtfComposite;
    if (!IsValueKind(field) || component || field->GetType() == FE::kMtfSubfield) {
        ProxyContext::ThrowError(ErrorCode::kBadArgument, "path");
    }
    if (productionNo != field->GetSetNumber()) {
        ProxyContext::ThrowError(ErrorCode::kBadArgument, "productionNo");
    }
    for (const auto& alternative : document.GetAlternatives(productionNo, field->GetFieldNumber())) {
        if (alternative.fieldNumber == automatNo) {
            return;
        }
    }
    ProxyContext::ThrowError(ErrorCode::kBadArgument, "automatNo");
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
    RequireAlternativeOf(document, found.node, productionNo, automatNo);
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
