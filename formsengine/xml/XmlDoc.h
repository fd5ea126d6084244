// Owner of a libxml2 document parsed with the hardened options (no network, no DTD loading, no
// entity substitution) and small element helpers.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Forms::Engine {

struct XmlDocFree
{
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// Null when the text is not well-formed.
XmlDocPtr ParseXmlSafely(std::string_view text);

std::optional<std::string> XmlAttr(const xmlNode* node, const char* name);
std::string XmlText(const xmlNode* node);
bool XmlIs(const xmlNode* node, const char* name);
int XmlIntAttr(const xmlNode* node, const char* name, int fallback);

} // namespace Forms::Engine
