// Validation of parse trees against the message definition: sets (missing, order, repetition,
// unrecognised), field counts, field formats, empty mandatory fields, legal values and ranges,
// fixed values. The mask bits choose the checks.
#pragma once

#include "formsengine/core/ErrorList.h"
#include "formsengine/core/TypeView.h"

namespace Forms::Engine {

// Validates the sibling list at first. With pn > 0 the list is a section (occurrences of set pn
// or of the segment pn..epn): the message-level set checks are left out.
ErrorRecs ValidateTree(const TypeView& type, int mask, const MtfNode* first, int pn);

// Field checks (format, mandatory, legal values) of one field, composite or field group node.
ErrorRecs ValidateFieldNode(const TypeView& type, const MtfNode* node, int mask);

// Parse errors without those the set checks of the mask report again on the tree (unrecognised,
// out of order, repeated sets).
ErrorRecs SetErrorsLeftToValidation(const ErrorRecs& parseErrors, int mask);

} // namespace Forms::Engine
