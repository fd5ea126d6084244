/*
 * Builds the browser's object for one changed field: its set and field numbers, node id and
 * current text (empty when it has none), plus, for a sub-field only, its 1-based place among its
 * parent's children.
 */
#include "operations/edit/ChangedField.h"

namespace TealProxy::Operations {

namespace {

int ComponentPosition(const Forms::Engine::MtfNode* subfield)
{
    // Counting starts at 1 and adds one per sibling before the sub-field, so the second child
    // gives 2; a node without a parent counts from itself and gives 1.
    int position = 1;
    for (const Forms::Engine::MtfNode* n = subfield->parent ? subfield->parent->GetFirstChild() : subfield;
         n && n != subfield; n = n->next) {
        ++position;
    }
    return position;
}

} // namespace

void AppendChangedField(JsonUtil::Value& list, const Forms::Engine::MtfNode* field)
{
    JsonUtil::Value entry = JsonUtil::Value::object();
    JsonUtil::SetString(entry, "t", "FLD");
    JsonUtil::SetInt(entry, "pn", field->GetSetNumber());
    JsonUtil::SetInt(entry, "an", field->GetFieldNumber());
    JsonUtil::SetString(entry, "id", Forms::Engine::NodeIdText(field));
    const char* text = field->GetText();
    JsonUtil::SetString(entry, "v", text ? text : "");
    if (field->GetType() == Forms::Engine::kMtfSubfield) {
        JsonUtil::SetInt(entry, "can", ComponentPosition(field));
    }
    list.push_back(std::move(entry));
}

} // namespace TealProxy::Operations
