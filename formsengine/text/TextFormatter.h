// Formatter of parse trees into ADatP-3 text: one line per set, no-data markers where a field is
// empty before a later one or mandatory, optional field descriptors, optional 69-column lines.
#pragma once

#include "base/mtf/MtfNode.h"
#include "formsengine/core/NodeSpan.h"
#include "formsengine/core/TypeView.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Forms::Engine {

struct FormatOutput
{
    std::string text;
    bool insertedNoData = false;
    bool notFormattable = false; // the text would not parse back to the same tree
    // The field values that make it so, one entry each: "<set> field <position>: <value>".
    std::vector<std::string> refused;
    // The nodes the text shows: each set, each field written (with its sub-fields), each field group
    // and segment that holds one; an empty field left out at the end of its set is not among them.
    std::size_t writtenNodes = 0;
};

struct FormatOptions
{
    bool max69Lines = false;
    bool descriptors = false;   // "DESC:value" for fields that have a descriptor
    NodeSpans* spans = nullptr; // filled for set and field nodes when given
    // With spans: only the nodes already listed in it are filled (the others are not added), so
    // that a caller who needs the places of a few nodes of a large tree keeps a small table. A node
    // is filled only when its set is listed too, so that the sets not listed are not looked up
    // node by node.
    bool spansOfListedNodesOnly = false;
};

// Formats the sibling list starting at first: sets and segments as lines, a list of fields or
// field groups as their field texts joined by "/".
FormatOutput FormatText(const TypeView& type, const MtfNode* first, const FormatOptions& options);

// The size of the sibling list starting at first (sets and segments, and all below them) as a
// message is measured: the bytes of its text form (FormatText without options) and one for each
// node that text does not show. A message opened from any form this program saves measures no
// more than the message saved, and no node is free.
std::uint64_t MeasureText(const TypeView& type, const MtfNode* first);
// The same of one set or segment (and all below it), its following siblings left out.
std::uint64_t MeasureTextOf(const TypeView& type, const MtfNode* node);

} // namespace Forms::Engine
