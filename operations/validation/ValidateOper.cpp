/*
 * Reads the validation switches from the configuration and validates the node a tree search hands
 * to ValidateOper::Match. The engine call is chosen by node type: segments and sets get a message
 * check on the node alone, sub-fields get the component check, and other fields get the field
 * check, with an optional trial value. Any errors are appended to the result array as error
 * objects.
 */
#include "operations/validation/ValidateOper.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "formsengine/Engine.h"
#include "operations/validation/FieldCheck.h"
#include "proxy/definition/NodeLinking.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/document/ValidationErrorsJson.h"
#include "proxy/tree/NodeGuards.h"

using TealConfig::GetConfigBool;

namespace TealProxy::ProxyFunctions {

namespace {

namespace FE = Forms::Engine;

} // namespace

int ValidationMask()
{
    const bool emptyMandatory = GetConfigBool(ConfigKeys::EmptyMandatory, ConfigKeys::kEmptyMandatory);
    // The EmptyMandatory option defaults to ConfigKeys::kEmptyMandatory when it is not configured.
    return emptyMandatory ? FE::kCheckAll : FE::kCheckAll & ~FE::kCheckMandatoryFields;
}

bool ValidationSetNames()
{
    return GetConfigBool(ConfigKeys::SetNames, false);
}

bool ValidationCaptions()
{
    // Captions are requested unless ConvertCaptions is on.
    return !GetConfigBool(ConfigKeys::ConvertCaptions, false);
}

ValidateOper::ValidateOper(ProxyDocument& document, JsonUtil::ArrayText& result, ValidateSettings settings)
    : document_(document), result_(result), settings_(std::move(settings))
{
}

// Always answers true; a null node validates nothing.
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
            // The siblings stay detached only for the engine call; they are back in place before
            // ComputeSetNumber walks the tree from the root.
            const DetachedSiblings alone(node);
            errors = FE::ValidateMsg(id, ValidationMask(), parentSet, settings_.pn, settings_.epn, node,
                                     ValidationSetNames(), ValidationCaptions());
        }
        if (errors) {
            // The segment and set bases are computed only when there are errors; otherwise both
            // stay 0.
            ComputeSetNumber(root, node, segmentBase, setBase);
        }
    } else if (node->GetType() == FE::kMtfSubfield) {
        const std::string value = settings_.value.value_or(node->GetText() != nullptr ? node->GetText() : "");
        // can 0 and 1 both give index 0, and can 3 gives index 2, while compNo receives can
        // unchanged.
        const std::size_t index = settings_.can > 1 ? static_cast<std::size_t>(settings_.can - 1) : 0;
        errors = Operations::ValidateComponentValue(document_, node, index, settings_.can, value.c_str(),
                                                    settings_.occ);
        Operations::PlaceErrors(document_, errors, node, settings_.an);
    } else {
        const bool emptyMandatory = GetConfigBool(ConfigKeys::EmptyMandatory, ConfigKeys::kEmptyMandatory);
        if (settings_.value) {
            // The trial text replaces the node's text only while trial lives, that is, for this
            // one engine call.
            const TemporaryNodeText trial(node, *settings_.value);
            errors = FE::ValidateField(id, node, emptyMandatory);
        } else {
            errors = FE::ValidateField(id, node, emptyMandatory);
        }
        Operations::PlaceErrors(document_, errors, node, settings_.an);
    }

    if (errors) {
        ValidationErrorsToText(&document_, result_, errors.Get(), id, root, segmentBase, setBase,
                               settings_.showHidden);
    }
    return true;
}

} // namespace TealProxy::ProxyFunctions
