/*
 * Resolves a position by stepping from the set's first child, so the cost grows with the position.
 */
#include "operations/field/FieldByPosition.h"

#include "proxy/definition/NodeLinking.h"

namespace TealProxy::Operations {

Forms::Engine::MtfNode* FieldAtPosition(Forms::Engine::MtfNode* set, int fieldPn)
{
    Forms::Engine::MtfNode* field = set ? set->GetFirstChild() : nullptr;
    // Counting from step 1 leaves fieldPn 1 on the first child; fieldPn 3 takes two NextFieldNode
    // steps.
    for (int step = 1; field && step < fieldPn; ++step) {
        field = NextFieldNode(field);
    }
    // A group with no children is returned as the group itself.
    if (field && field->GetType() == Forms::Engine::kMtfFieldGroup && field->GetFirstChild()) {
        field = field->GetFirstChild();
    }
    return field;
}

} // namespace TealProxy::Operations
