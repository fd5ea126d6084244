#include "operations/edit/NodeFromJson.h"

#include "proxy/json/ProxyError.h"
#include "operations/edit/EditArguments.h"
#include "proxy/document/ProxyDocument.h"

namespace TealProxy::Operations {

namespace {

namespace FE = Forms::Engine;
using FE::MtfNode;
using FE::MtfNodeList;

const JsonUtil::Value* Children(const JsonUtil::Value& object)
{
    const auto found = object.find("children");
    return found != object.end() ? &*found : nullptr;
}

// The "v" of each child object goes to the sub-field at the same place.
void ApplySubfieldValues(MtfNode* composite, const JsonUtil::Value& children)
{
    if (!children.is_array()) {
        return;
    }
    MtfNode* sub = composite->GetFirstChild();
    for (auto child = children.begin(); sub && child != children.end(); ++child, sub = sub->next) {
        if (child->is_object() && JsonUtil::HasMember(*child, "v")) {
            sub->SetText(JsonUtil::GetString(*child, "v", "").c_str());
        }
    }
}

MtfNodeList BuildField(ProxyDocument& document, const JsonUtil::Value& object, int pn, int an)
{
    if (!document.GetFieldDefinition(pn, an)) {
        return {};
    }
    if (const JsonUtil::Value* children = Children(object)) {
        MtfNodeList composite = document.NewCompositeFieldInstance(pn, an, nullptr, true);
        ApplySubfieldValues(composite.get(), *children);
        return composite;
    }
    MtfNodeList field = document.NewFieldInstance(pn, an, true, nullptr);
    if (JsonUtil::HasMember(object, "v")) {
        field->SetText(JsonUtil::GetString(object, "v", "").c_str());
    }
    return field;
}

MtfNodeList Build(ProxyDocument& document, const JsonUtil::Value& object, const MtfNode* referenceRow,
                  int depth)
{
    if (depth > kMaxNodeDepth) {
        ThrowProxyError(ErrorCode::kBadArgument, "children");
    }
    const std::string type = JsonUtil::RequiredString(object, "t", kEditUnit, __LINE__);
    const int pn = RequiredInt(object, "pn", kEditUnit, __LINE__);
    const int an = type.rfind('F', 0) == 0 ? RequiredInt(object, "an", kEditUnit, __LINE__) : 0;
    const JsonUtil::Value* children = Children(object);
    MtfNodeList node;
    if (type == "SET") {
        if (!document.GetSetDefinitionEntry(pn) && !IsPseudoSetId(pn)) {
            return {};
        }
        node = children ? document.NewSetNode(pn, true) : document.NewSetInstance(pn, true, referenceRow);
    } else if (type == "SEG") {
        // A segment is numbered by its "(START)" entry; a set's number names no segment, and such a
        // node would sit in the tree without ever reaching the text.
        const FE::MsgDefSetEntry* entry = document.GetSetDefinitionEntry(pn);
        if (!entry || entry->shortName != "(START)") {
            return {};
        }
        node = document.NewSegmentNode(pn, true);
    } else if (type == "FLD") {
        return BuildField(document, object, pn, an);
    } else if (type == "FGR") {
        const FE::FieldDefEntry* entry = document.GetFieldDefinition(pn, an);
        if (!entry || entry->group == 0) {
            return {};
        }
        node = children ? document.NewFieldGroupNode(pn, an, true)
                        : document.NewFieldGroupInstance(pn, an, true, referenceRow);
    } else {
        JsonUtil::ThrowBadArgument("t");
    }
    if (!node || !children || !children->is_array()) {
        return node;
    }
    for (const JsonUtil::Value& child : *children) {
        if (!child.is_object() || !JsonUtil::HasMember(child, "id")) {
            continue;
        }
        if (MtfNodeList built = Build(document, child, nullptr, depth + 1)) {
            MsgDefHelper::AppendChildNode(node.get(), built.release());
        }
    }
    return node;
}

} // namespace

MtfNodeList BuildNodeFromJson(ProxyDocument& document, const JsonUtil::Value& object,
                              const MtfNode* referenceRow)
{
    return Build(document, object, referenceRow, 1);
}

} // namespace TealProxy::Operations
