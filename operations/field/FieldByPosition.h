// The field node at a definition position of a set node: the set's fieldPn-th field counted with
// NextFieldNode (into and out of field groups), a field group standing for its first child. A
// position of 0 or less counts as the first field.
#pragma once

#include "base/mtf/MtfNode.h"

namespace TealProxy::Operations {

// Null when the set runs out of fields first.
Forms::Engine::MtfNode* FieldAtPosition(Forms::Engine::MtfNode* set, int fieldPn);

} // namespace TealProxy::Operations
