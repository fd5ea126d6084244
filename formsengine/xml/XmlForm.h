// The engine's XML form of a message (root "mtfMessage" with set, segment, group, field and comp
// elements carrying definition numbers), written and read back to the same tree.
#pragma once

#include "formsengine/text/TextParser.h"

#include <string>
#include <string_view>
#include <vector>

namespace Forms::Engine {

// Throws Exception(kCannotParse) for malformed XML or XML of another message type. Parsed without
// network access, DTD loading or entity substitution.
ParseOutput ParseXml(const TypeView& type, std::string_view xml);

// customMode adds long names, labels, position texts and value explanations for stylesheets.
// refused, when given, receives the values XML cannot hold ("<set> field <position>: <value>"),
// which are written with blanks in place of their control characters.
std::string FormatXml(const TypeView& type, const MtfNode* first, bool customMode,
                      std::vector<std::string>* refused = nullptr);

// XML text escaping for element content and attribute values.
std::string XmlEscape(std::string_view text);

} // namespace Forms::Engine
