// Whether the text form of a tree reads back into the fields it was written from, where the
// formatter writes what a field holds and only the reader decides where it goes:
// - the components of an expanded composite are written joined and read back by their fixed
//   lengths, so one of another length, or an empty one before one that holds a value, would come
//   back with the values moved;
// - in a set whose field groups stand one after the other, a group ends where the reader finds a
//   value that the next part's first field takes and its own first field does not (SetLayout.h),
//   so a value written into one group may be read into the other;
// - of the alternatives at a field's position, the reader takes a value for the first one that
//   accepts it (else the first one), so a value in another alternative may come back in that one.
// Each such value is named, as the formatter names the values a text cannot hold.
#pragma once

#include "base/mtf/MtfNode.h"
#include "formsengine/core/TypeView.h"

#include <string>
#include <vector>

namespace Forms::Engine {

// Appends to refused, for the sibling list from first (and all below it) formatted into text, each
// value that text would not give back where it stands: "<set> field <position> component <n>
// (<name>, <length> characters): <value>", "<set> field <position>: <value> (read back as field
// <position>)" or "<set> field <position> (<name>): <value> (read back as <name>)". Only sets whose groups
// stand side by side are read back from text, parsed once.
void CheckTextReadsBack(const TypeView& type, const MtfNode* first, std::string_view text,
                        std::vector<std::string>& refused);

} // namespace Forms::Engine
