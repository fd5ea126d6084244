#include "operations/edit/FieldValidation.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/document/ValidationErrorsJson.h"

namespace TealProxy::Operations {

namespace {

namespace FE = Forms::Engine;
using FE::MtfNode;

bool IsFieldKind(const MtfNode* node)
{
    const int type = node->GetType();
    return type == FE::kMtfComposite || type == FE::kMtfField || type == FE::kMtfPlainField;
}

const MtfNode* NearestSet(const MtfNode* node)
{
    for (const MtfNode* n = node->parent; n; n = n->parent) {
        if (n->GetType() == FE::kMtfSet) {
            return n;
        }
    }
    return nullptr;
}

FE::SharedErrorCodeList ValidateSubfield(ProxyDocument& document, MtfNode* field, int compNo)
{
    const FE::FieldDefEntry* entry =
        document.GetFieldDefinition(field->GetSetNumber(), field->GetFieldNumber());
    if (!entry) {
        return {};
    }
    const FE::MsgId msgId = document.GetMsgId();
    const FE::CmpListHolder components =
        FE::GetCmpFldDef(FE::FieldId{msgId.identifier, entry->fieldClass, msgId.basicTemplate, entry->key});
    if (!components) {
        return {};
    }
    // The component that stands where the sub-field stands among its siblings.
    std::size_t index = 0;
    for (const MtfNode* n = field->parent->GetFirstChild(); n && n != field; n = n->next) {
        ++index;
    }
    if (index >= components->components.size()) {
        return {};
    }
    const FE::ComponentDef& component = components->components[index];
    const MtfNode* set = NearestSet(field);
    return FE::ValidateElmField(
        msgId, FE::FieldId{msgId.identifier, component.fieldClass, msgId.basicTemplate, component.name},
        set ? set->GetSetNumber() : 1, compNo, field->GetText(), entry->occurrence);
}

} // namespace

void ValidateFieldInto(ProxyDocument& document, MtfNode* field, int fieldPos, int compNo,
                       JsonUtil::Value& reply)
{
    FE::SharedErrorCodeList errors;
    if (field->parent && IsFieldKind(field->parent)) {
        errors = ValidateSubfield(document, field, compNo);
    } else {
        errors = FE::ValidateField(document.GetMsgId(), field,
                                   GetConfigBool(ConfigKeys::EmptyMandatory, ConfigKeys::kEmptyMandatory));
    }
    if (!errors) {
        return;
    }
    if (const MtfNode* set = NearestSet(field)) {
        for (FE::_MSG_ERRORCODE_LIST_T* e = errors.Get(); e; e = e->next) {
            document.LocateNode(e, document.Root(), set, fieldPos, field);
        }
    }
    JsonUtil::Value& list = JsonUtil::AddNode(reply, "validate", JsonUtil::NodeKind::Array);
    ValidationErrorsToJson(&document, list, errors.Get(), document.GetMsgId(), document.Root(), 0, 0, false);
}

} // namespace TealProxy::Operations
