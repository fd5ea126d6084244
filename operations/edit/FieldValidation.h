// Checking one field (or one sub-field of an expanded composite) of the document against its
// definition with the forms engine, as changeFieldValue does when asked to validate.
#pragma once

#include "proxy/json/JsonUtil.h"
#include "base/mtf/MtfNode.h"

namespace TealProxy {
class ProxyDocument;
}

namespace TealProxy::Operations {

// Appends "validate": the JSON error list, only when the engine reports errors. fieldPos is the
// position the browser gives for errors that cannot be placed; compNo the component number handed
// to the sub-field check. A sub-field without a definition or component is not checked.
void ValidateFieldInto(ProxyDocument& document, Forms::Engine::MtfNode* field, int fieldPos, int compNo,
                       JsonUtil::Value& reply);

} // namespace TealProxy::Operations
