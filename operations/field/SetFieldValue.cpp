// setFieldValue: a value put into a field named by set and field position, creating the set (with
// the segments that enclose it) when the message lacks it. No undo record: the document is marked
// changed, and the undo stack is reset when an expanded composite is dropped from the tree.
#include "operations/edit/EditArguments.h"
#include "operations/edit/TreeLinks.h"
#include "operations/edit/TreeResult.h"
#include "operations/field/FieldByPosition.h"
#include "operations/field/FieldEdits.h"
#include "proxy/document/DocumentSize.h"
#include "proxy/document/ProxyDocument.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace TealProxy::Operations {

namespace {

using Forms::Engine::kMtfComposite;
using Forms::Engine::kMtfSegment;
using Forms::Engine::MtfNode;

constexpr const char* kUnit = "SetFieldValue";

MtfNode* PreviousSibling(const ProxyDocument& document, const MtfNode* node)
{
    MtfNode* sibling = node->parent ? node->parent->GetFirstChild() : document.Root();
    MtfNode* previous = nullptr;
    for (; sibling && sibling != node; sibling = sibling->next) {
        previous = sibling;
    }
    return previous;
}

// Creates the set with the segments of its definition path that the tree lacks and links the new
// subtree in definition order; answers the new set.
MtfNode* CreateSet(ProxyDocument& document, int setNumber)
{
    std::vector<int> path;
    document.DefinitionPathOfSet(path, setNumber);
    MtfNode* parent = nullptr;
    MtfNode* level = document.Root();
    std::size_t existing = 0;
    for (; existing + 1 < path.size(); ++existing) {
        MtfNode* segment = level;
        while (segment && !(segment->GetType() == kMtfSegment && segment->GetSetNumber() == path[existing])) {
            segment = segment->next;
        }
        if (!segment) {
            break;
        }
        parent = segment;
        level = segment->GetFirstChild();
    }
    const std::vector<int> missing(path.begin() + static_cast<std::ptrdiff_t>(existing), path.end());
    MtfNode* holder = nullptr;
    MtfNode* made = document.EnsureSetsPresent(holder, missing);
    if (!made) {
        return nullptr;
    }
    MtfNode* top = made;
    while (top->parent) {
        top = top->parent;
    }
    MtfNode* previous = document.FindInsertionPoint(level, nullptr, setNumber, missing);
    LinkIntoTree(document, top, previous, parent);
    return made;
}

} // namespace

std::string SetFieldValueByNumber(ProxyContext& context, const std::string& arguments)
{
    std::optional<EditCall> call = StartEdit(context, arguments);
    if (!call) {
        return "";
    }
    ProxyDocument& document = call->document;
    const JsonUtil::Value& args = call->arguments;
    const int setPn = RequiredInt(args, "setPn", kUnit, __LINE__);
    const int fieldPn = RequiredInt(args, "fieldPn", kUnit, __LINE__);
    const int alt = JsonUtil::GetInt(args, "alt", -1);
    const std::string value = JsonUtil::GetString(args, "value", "");

    JsonUtil::Value reply = JsonUtil::Value::object();
    const auto* definition = document.GetSetDefinitionById(setPn);
    // Field numbers count from 1: 0 and below name no field, like a number past the last one.
    if (!definition || fieldPn < 1 || static_cast<std::size_t>(fieldPn) > definition->fields.size()) {
        return JsonUtil::Write(reply);
    }
    MtfNode* set = CollectNodesWithDefinitionId(document.Root(), setPn, 0);
    MtfNode* created = nullptr;
    if (!set) {
        if (ContainsDefinitionId(document.Root(), setPn)) {
            return JsonUtil::Write(reply);
        }
        RequireDocumentGrowth(document, value.size());
        created = CreateSet(document, setPn);
        set = created;
        if (!set) {
            return JsonUtil::Write(reply);
        }
    }
    MtfNode* field = FieldAtPosition(set, fieldPn);
    if (!field) {
        return JsonUtil::Write(reply);
    }
    if (!created) {
        const char* old = field->GetText();
        RequireDocumentGrowth(document, value.size(), old != nullptr ? std::strlen(old) : 0);
    }

    const int before = document.FindFieldNodeByPosition(set, setPn, fieldPn, nullptr, nullptr);
    int alternatives = 0;
    for (const auto& entry : definition->fields) {
        alternatives += entry.position == fieldPn ? 1 : 0;
    }
    int target = alt >= 1 ? alt + before : field->GetFieldNumber();

    context.SetChanged(true);
    if (field->GetType() == kMtfComposite) {
        // The composite leaves the tree for good; records that point into it must go first.
        context.ResetUndoStack();
        JsonUtil::SetString(reply, "expandedFieldNodeId", Forms::Engine::NodeIdText(field));
        Forms::Engine::MtfNodeList single =
            MsgDefHelper::NewFieldNode(field->GetSetNumber(), field->GetFieldNumber(), false);
        MtfNode* replacement = single.release();
        ReplaceInTree(document, field, PreviousSibling(document, field), replacement);
        field = replacement;
    }
    if (field->GetFieldNumber() != target) {
        field->SetFieldNumber(std::min(target, before + std::max(alternatives, 1)));
    }
    field->SetText(value.empty() ? nullptr : value.c_str());
    document.ResetGhostItems();
    AddTreeResult(document, reply, StartIncluded(created ? created : field, true));
    return JsonUtil::Write(reply);
}

} // namespace TealProxy::Operations
