// The browser's object for a field whose value an edit changed in place: {"t": "FLD", "pn", "an",
// "id", "v", "can" (only for a sub-field: its 1-based place in the composite)}.
#pragma once

#include "proxy/json/JsonUtil.h"
#include "base/mtf/MtfNode.h"

namespace TealProxy::Operations {

// Appends the field's object, with its value as it is now, to the array.
void AppendChangedField(JsonUtil::Value& list, const Forms::Engine::MtfNode* field);

} // namespace TealProxy::Operations
