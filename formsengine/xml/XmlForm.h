// The engine's XML form of a message (root "mtfMessage" with set, segment, group, field and comp
// elements carrying definition numbers), written and read back to the same tree.
#pragma once

#include "formsengine/text/TextParser.h"

#include <string>
#include <string_view>

namespace Forms::Engine {

// Throws Exception(kCannotParse) for malformed XML or XML of another message type. Parsed without
// network access, DTD loading or entity substitution.
ParseOutput ParseXml(const TypeView& type, std::string_view xml);

// customMode adds long names, labels, position texts and value explanations for stylesheets.
std::string FormatXml(const TypeView& type, const MtfNode* first, bool customMode);

// XML text escaping for element content and attribute values.
std::string XmlEscape(std::string_view text);

} // namespace Forms::Engine
