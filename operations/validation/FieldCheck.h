// The pieces of checking one field or one sub-field of an expanded composite with the forms engine
// that validateField and changeFieldValue share: the sub-field's component check and placing the
// engine's errors in the message. The nodes belong to the document's tree.
#pragma once

#include "base/mtf/MtfNode.h"
#include "formsengine/Engine.h"

#include <cstddef>
#include <optional>

namespace TealProxy {
class ProxyDocument;
}

namespace TealProxy::Operations {

// The sub-field's value checked against the component at index (0-based) of its field's component
// list; no errors when the field entry, its component list or that component is not defined.
// compNo goes to the engine as given; occurrence is handed with the value (none: the field
// entry's own).
Forms::Engine::SharedErrorCodeList ValidateComponentValue(const ProxyDocument& document,
                                                          const Forms::Engine::MtfNode* subfield,
                                                          std::size_t index, int compNo, const char* value,
                                                          std::optional<char> occurrence);

// Places each error in the message relative to the set the node lies in (position: the field
// number for errors the engine cannot place); nothing when the node lies in no set.
void PlaceErrors(const ProxyDocument& document, const Forms::Engine::SharedErrorCodeList& errors,
                 const Forms::Engine::MtfNode* node, int position);

} // namespace TealProxy::Operations
