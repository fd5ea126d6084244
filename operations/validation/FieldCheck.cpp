/*
 * Checks one sub-field's value against a component of its field's definition, and places the
 * engine's errors relative to the set a node lies in. ValidateComponentValue finds the field entry
 * by the sub-field's set and field number, fetches the component list through the document's
 * message id, and validates the component at the given index. It then points every error record at
 * the sub-field. PlaceErrors locates each record from the document root within the enclosing set.
 * Both walk up to that set through EnclosingSet.
 */
#include "operations/validation/FieldCheck.h"

#include "proxy/document/ProxyDocument.h"

namespace TealProxy::Operations {

namespace {

namespace FE = Forms::Engine;
using FE::MtfNode;

// The nearest ancestor of set type, not counting the node itself; null when there is none. node
// must not be null.
const MtfNode* EnclosingSet(const MtfNode* node)
{
    const MtfNode* set = node->parent;
    while (set != nullptr && set->GetType() != FE::kMtfSet) {
        set = set->parent;
    }
    return set;
}

} // namespace

FE::SharedErrorCodeList ValidateComponentValue(const ProxyDocument& document, const MtfNode* subfield,
                                               std::size_t index, int compNo, const char* value,
                                               std::optional<char> occurrence)
{
    const FE::FieldDefEntry* entry =
        document.GetFieldDefinition(subfield->GetSetNumber(), subfield->GetFieldNumber());
    if (entry == nullptr) {
        return {};
    }
    const FE::MsgId id = document.GetMsgId();
    const FE::CmpListHolder components =
        FE::GetCmpFldDef(FE::FieldId{id.identifier, entry->fieldClass, id.basicTemplate, entry->key});
    // index is 0-based, so a list with 3 components accepts indexes 0 to 2; anything outside that
    // gives an empty list, meaning no errors.
    if (!components || index >= components->components.size()) {
        return {};
    }
    const FE::ComponentDef& component = components->components[index];
    const MtfNode* set = EnclosingSet(subfield);
    // With no enclosing set, set number 1 is passed; without an occurrence, the field entry's own
    // is used.
    FE::SharedErrorCodeList errors = FE::ValidateElmField(
        id, FE::FieldId{id.identifier, component.fieldClass, id.basicTemplate, component.name},
        set != nullptr ? set->GetSetNumber() : 1, compNo, value, occurrence.value_or(entry->occurrence));
    // Each error belongs to the sub-field: its field and format are named from the node.
    for (FE::_MSG_ERRORCODE_LIST_T* record = errors.Get(); record != nullptr; record = record->next) {
        record->node = const_cast<MtfNode*>(subfield);
    }
    return errors;
}

void PlaceErrors(const ProxyDocument& document, const FE::SharedErrorCodeList& errors, const MtfNode* node,
                 int position)
{
    // Nothing is placed when the node lies in no set.
    if (const MtfNode* set = EnclosingSet(node)) {
        for (FE::_MSG_ERRORCODE_LIST_T* record = errors.Get(); record != nullptr; record = record->next) {
            document.LocateNode(record, document.Root(), set, position, node);
        }
    }
}

} // namespace TealProxy::Operations
