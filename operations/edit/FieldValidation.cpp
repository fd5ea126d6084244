/*
 * Validates one field after an edit. A node whose parent is a composite, field or plain field is
 * checked as a component of that parent; any other node goes through the engine's field check with
 * the configured empty-mandatory rule. Errors found are placed on the field and appended to the
 * reply as a "validate" list.
 */
#include "operations/edit/FieldValidation.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "operations/validation/FieldCheck.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/document/ValidationErrorsJson.h"

using TealConfig::GetConfigBool;

namespace TealProxy::Operations {

namespace {

namespace FE = Forms::Engine;
using FE::MtfNode;

bool IsFieldKind(const MtfNode* node)
{
    const int type = node->GetType();
    return type == FE::kMtfComposite || type == FE::kMtfField || type == FE::kMtfPlainField;
}

// The place of the sub-field among its siblings: the component it stands for.
std::size_t SiblingIndex(const MtfNode* field)
{
    std::size_t index = 0;
    // The index is zero-based, so the first child gives 0. It needs a parent, which
    // ValidateFieldInto checks before calling.
    for (const MtfNode* n = field->parent->GetFirstChild(); n && n != field; n = n->next) {
        ++index;
    }
    return index;
}

} // namespace

void ValidateFieldInto(ProxyDocument& document, MtfNode* field, int fieldPos, int compNo,
                       JsonUtil::Value& reply)
{
    FE::SharedErrorCodeList errors;
    if (field->parent && IsFieldKind(field->parent)) {
        errors = ValidateComponentValue(document, field, SiblingIndex(field), compNo, field->GetText(),
                                        std::nullopt);
    } else {
        errors = FE::ValidateField(document.GetMsgId(), field,
                                   GetConfigBool(ConfigKeys::EmptyMandatory, ConfigKeys::kEmptyMandatory));
    }
    // No error list means the field passed, and the reply gets no "validate" member.
    if (!errors) {
        return;
    }
    PlaceErrors(document, errors, field, fieldPos);
    JsonUtil::Value& list = JsonUtil::AddNode(reply, "validate", JsonUtil::NodeKind::Array);
    ValidationErrorsToJson(&document, list, errors.Get(), document.GetMsgId(), document.Root(), 0, 0, false);
}

} // namespace TealProxy::Operations
