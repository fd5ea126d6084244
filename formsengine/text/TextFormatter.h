// Formatter of parse trees into ADatP-3 text: one line per set, no-data markers where a field is
// empty before a later one or mandatory, optional field descriptors, optional 69-column lines.
#pragma once

#include "base/mtf/MtfNode.h"
#include "formsengine/core/NodeSpan.h"
#include "formsengine/core/TypeView.h"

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
};

struct FormatOptions
{
    bool max69Lines = false;
    bool descriptors = false;   // "DESC:value" for fields that have a descriptor
    NodeSpans* spans = nullptr; // filled for set and field nodes when given
    // With spans: only the nodes already listed in it are filled (the others are not added), so
    // that a caller who needs the places of a few nodes of a large tree keeps a small table.
    bool spansOfListedNodesOnly = false;
};

// Formats the sibling list starting at first: sets and segments as lines, a list of fields or
// field groups as their field texts joined by "/".
FormatOutput FormatText(const TypeView& type, const MtfNode* first, const FormatOptions& options);

} // namespace Forms::Engine
