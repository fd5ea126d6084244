// Dispatch on the form of a message: ADatP-3 text, the engine's XML form or VMF binary user data,
// for parsing ('t', 'x', 'b') and for formatting ('d', 't', 'b', 'x').
#pragma once

#include "formsengine/text/TextParser.h"

#include <string>
#include <string_view>
#include <vector>

namespace Forms::Engine {

struct ParsedAny : ParseOutput
{
    char kind = 't';
};

// Throws Exception(kCannotParse) when the input is unusable for the type.
// spans: record where each node of a text form lies in the input.
ParsedAny ParseAny(const TypeView& type, std::string_view input, bool correctDescriptors, int pn, int epn,
                   bool isBinary, bool spans = false);

struct FormattedAny
{
    std::string bytes;
    bool insertedNoData = false;
    bool notFormattable = false;
    std::vector<std::string> refused; // the values the form cannot hold: "<set> field <position>: <value>"
};

// mode 4 with 'x' adds the stylesheet attributes.
FormattedAny FormatAny(const TypeView& type, const MtfNode* first, int mode, bool max69Lines, char format);

bool IsXmlText(std::string_view input);

} // namespace Forms::Engine
