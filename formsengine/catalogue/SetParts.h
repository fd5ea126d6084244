// Division of a loaded set definition into its parts (single positions and field groups), which
// the parser, formatter, validator and binary codec share through SetDef::parts.
#pragma once

#include "formsengine/catalogue/Model.h"

namespace Forms::Engine::Cat {

// Fills def.parts and def.lastTakesRest from def.fields. The last field takes the rest of the set
// when it is free text at a single position and no group stands before it: a text after a group
// is read from the end, so it cannot hold "/".
void LayOutSet(SetDef& def, const Package& pkg);

} // namespace Forms::Engine::Cat
