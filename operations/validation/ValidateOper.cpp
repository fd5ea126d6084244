#include "operations/validation/ValidateOper.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "formsengine/Engine.h"
#include "proxy/definition/NodeLinking.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/document/ValidationErrorsJson.h"
#include "proxy/tree/NodeGuards.h"

namespace TealProxy::ProxyFunctions {

namespace {

namespace FE = Forms::Engine;

const MtfNode* NearestSet(const MtfNode* node)
{
    const MtfNode* set = node->parent;
    while (set != nullptr && set->GetType() != FE::kMtfSet) {
        set = set->parent;
    }
    return set;
}

} // namespace

int ValidationMask()
{
    const bool emptyMandatory = GetConfigBool(ConfigKeys::EmptyMandatory, ConfigKeys::kEmptyMandatory);
    return emptyMandatory ? FE::kCheckAll : FE::kCheckAll & ~FE::kCheckMandatoryFields;
}

bool ValidationSetNames()
{
    return GetConfigBool(ConfigKeys::SetNames, false);
}

bool ValidationCaptions()
{
    return !GetConfigBool(ConfigKeys::ConvertCaptions, false);
}

ValidateOper::ValidateOper(ProxyDocument& document, JsonUtil::Value& result, ValidateSettings settings)
    : document_(document), result_(result), settings_(std::move(settings))
{
}

bool ValidateOper::Match(MtfNode* /*parent*/, MtfNode* /*previous*/, MtfNode* node)
{
    if (node == nullptr) {
        return true;
    }
    const FE::MsgId id = document_.GetMsgId();
    MtfNode* root = document_.Root();
    FE::SharedErrorCodeList errors;
    int segmentBase = 0;
    int setBase = 0;

    if (node->GetType() <= FE::kMtfSet) {
        const int parentSet = node->parent != nullptr ? node->parent->GetSetNumber() : 0;
        {
            const DetachedSiblings alone(node);
            errors = FE::ValidateMsg(id, ValidationMask(), parentSet, settings_.pn, settings_.epn, node,
                                     ValidationSetNames(), ValidationCaptions());
        }
        if (errors) {
            ComputeSetNumber(root, node, segmentBase, setBase);
        }
    } else if (node->GetType() == FE::kMtfSubfield) {
        std::string value = settings_.value.value_or(node->GetText() != nullptr ? node->GetText() : "");
        const FE::FieldDefEntry* entry =
            document_.GetFieldDefinition(node->GetSetNumber(), node->GetFieldNumber());
        if (entry == nullptr) {
            return true;
        }
        const FE::CmpListHolder components =
            FE::GetCmpFldDef(FE::FieldId{id.identifier, entry->fieldClass, id.basicTemplate, entry->key});
        const std::size_t index = settings_.can > 1 ? static_cast<std::size_t>(settings_.can - 1) : 0;
        if (!components || index >= components->components.size()) {
            return true;
        }
        const FE::ComponentDef& component = components->components[index];
        const MtfNode* set = NearestSet(node);
        errors = FE::ValidateElmField(
            id, FE::FieldId{id.identifier, component.fieldClass, id.basicTemplate, component.name},
            set != nullptr ? set->GetSetNumber() : 1, settings_.can, value.c_str(), settings_.occ);
    } else {
        const bool emptyMandatory = GetConfigBool(ConfigKeys::EmptyMandatory, ConfigKeys::kEmptyMandatory);
        if (settings_.value) {
            const TemporaryNodeText trial(node, *settings_.value);
            errors = FE::ValidateField(id, node, emptyMandatory);
        } else {
            errors = FE::ValidateField(id, node, emptyMandatory);
        }
        if (const MtfNode* set = NearestSet(node)) {
            for (FE::_MSG_ERRORCODE_LIST_T* record = errors.Get(); record != nullptr; record = record->next) {
                document_.LocateNode(record, root, set, settings_.an, node);
            }
        }
    }

    if (errors) {
        ValidationErrorsToJson(&document_, result_, errors.Get(), id, root, segmentBase, setBase,
                               settings_.showHidden);
    }
    return true;
}

} // namespace TealProxy::ProxyFunctions
