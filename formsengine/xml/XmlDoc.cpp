// Hardened libxml2 parsing and helpers.
#include "formsengine/xml/XmlDoc.h"

#include <climits>
#include <cstdlib>

namespace Forms::Engine {

XmlDocPtr ParseXmlSafely(std::string_view text)
{
    // xmlReadMemory takes an int length, so longer text is refused with a null document.
    if (text.size() > INT_MAX) {
        return nullptr;
    }
    // NONET blocks network fetches, and NOERROR and NOWARNING silence libxml2's reports, so a null
    // result is the only sign of failure.
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    return XmlDocPtr(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), "message.xml", "UTF-8", options));
}

std::optional<std::string> XmlAttr(const xmlNode* node, const char* name)
{
    // The returned copy is freed once it has been copied into out.
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!v) {
        return std::nullopt;
    }
    std::string out(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return out;
}

std::string XmlText(const xmlNode* node)
{
    xmlChar* v = xmlNodeGetContent(node);
    if (!v) {
        return {};
    }
    std::string out(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return out;
}

bool XmlIs(const xmlNode* node, const char* name)
{
    return node && node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

int XmlIntAttr(const xmlNode* node, const char* name, int fallback)
{
    auto v = XmlAttr(node, name);
    // Nine characters at most always fit an int; a missing, empty or longer value gives the
    // fallback.
    if (!v || v->empty() || v->size() > 9) {
        return fallback;
    }
    char* end = nullptr;
    long n = std::strtol(v->c_str(), &end, 10);
    // Anything after the digits, as in "12a", gives the fallback.
    return *end == '\0' ? static_cast<int>(n) : fallback;
}

} // namespace Forms::Engine
