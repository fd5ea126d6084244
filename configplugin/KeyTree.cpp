/*
 * Turns the configuration XML files into KeyNode trees and back with libxml2, and walks those
 * trees by key path. ParseKeyFile parses the text, requires a <config> document element, and hands
 * the first top-level <key> with the wanted name to ReadKey, which recurses through nested <key>
 * elements and types each value. Any fault becomes a TreeError naming the file and, where known,
 * the line. FormatKeyFile runs the other way through WriteKey. SplitKeyPath, FindKey and MakeKey
 * address keys by name, always taking the first sibling of a name, and IsStorableText screens
 * texts before they are written.
 */
#include "configplugin/KeyTree.h"

#include <charconv>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

namespace TealConfig {
namespace {

// File layout:
//   <config>
//     <key name="Editor">
//       <key name="Options"><key name="AutoValidate" type="int" value="1"/></key>
//     </key>
//   </config>
// A key without "type" holds no value. Hand-written files may give the value as element text
// instead of the "value" attribute; we always write the attribute.
constexpr const char* kRootElement = "config";
constexpr const char* kKeyElement = "key";

// These deleters free libxml documents and strings on every exit path, including when ReadKey
// throws a TreeError while ParseKeyFile still owns the document.
struct DocFree
{
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

struct XmlCharFree
{
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlText = std::unique_ptr<xmlChar, XmlCharFree>;

// A cast only, with no copy: the pointer lives as long as the argument, so the std::string
// temporaries passed through it in WriteKey last until the end of that call.
const xmlChar* X(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// Text, comment and other node types fail the type test, so the loops that call this skip the
// whitespace and comments between keys.
bool IsElement(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, X(name)) == 0;
}

// Returns nullopt for a missing attribute, so callers can tell it apart from an empty one.
// libxml's copy is released through XmlText.
std::optional<std::string> Attribute(xmlNode* node, const char* name)
{
    XmlText value(xmlGetProp(node, X(name)));
    if (!value) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(value.get()));
}

// The element's own text, not that of its child keys.
std::string DirectText(const xmlNode* node)
{
    std::string text;
    for (const xmlNode* child = node->children; child; child = child->next) {
        // Only text and CDATA nodes directly under the element count, so the indentation between
        // child keys is gathered too. ParseInt trims it, so "\n  3\n" still reads as 3.
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content) {
            text += reinterpret_cast<const char*>(child->content);
        }
    }
    return text;
}

// Trims spaces, tabs, CR and LF from both ends, then requires std::from_chars to consume every
// remaining character. " -1\n" gives -1. "12x" stops at 'x' and "99999999999" is out of range, so
// both give nullopt, as does an all-blank text.
std::optional<int32_t> ParseInt(std::string_view text)
{
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Builds one KeyNode from an element and recurses into its <key> children, so the tree's depth
// follows the file's. A key without a type attribute stays ValueKind::None even if it has a value
// attribute.
KeyNode ReadKey(xmlNode* element, const std::string& fileName)
{
    KeyNode key;
    key.name = Attribute(element, "name").value_or("");
    // Key paths are split on '/', so a name holding one could never be addressed.
    if (key.name.empty() || key.name.find('/') != std::string::npos) {
        throw TreeError{fileName + ": line " + std::to_string(xmlGetLineNo(element)) +
                        ": a key needs a name without '/'"};
    }
    // Only the exact text "1" marks a key read-only; "true" or "yes" leaves it writable.
    key.readOnly = Attribute(element, "readonly").value_or("") == "1";
    if (auto type = Attribute(element, "type")) {
        // The value attribute wins when present. Without it the element's direct text is used, so
        // <key name="Picker" type="string">MAP</key> gives "MAP".
        std::string value = Attribute(element, "value").value_or(DirectText(element));
        if (*type == "int") {
            auto number = ParseInt(value);
            if (!number) {
                throw TreeError{fileName + ": line " + std::to_string(xmlGetLineNo(element)) + ": key '" +
                                key.name + "' is not an integer: " + value};
            }
            key.kind = ValueKind::Int;
            key.intValue = *number;
        } else if (*type == "string") {
            key.kind = ValueKind::Text;
            key.textValue = std::move(value);
        } else {
            throw TreeError{fileName + ": line " + std::to_string(xmlGetLineNo(element)) +
                            ": unknown value type '" + *type + "'"};
        }
    }
    // Elements other than <key> are ignored. Children keep file order, so siblings that share a
    // name stay separate and in order.
    for (xmlNode* child = element->children; child; child = child->next) {
        if (IsElement(child, kKeyElement)) {
            key.children.push_back(ReadKey(child, fileName));
        }
    }
    return key;
}

// Always writes the value as an attribute, never as element text, and adds readonly only when it
// is set. Attributes come out in the fixed order name, type, value, readonly.
void WriteKey(xmlNode* parent, const KeyNode& key)
{
    xmlNode* element = xmlNewChild(parent, nullptr, X(kKeyElement), nullptr);
    xmlNewProp(element, X("name"), X(key.name.c_str()));
    if (key.kind == ValueKind::Int) {
        xmlNewProp(element, X("type"), X("int"));
        xmlNewProp(element, X("value"), X(std::to_string(key.intValue).c_str()));
    } else if (key.kind == ValueKind::Text) {
        xmlNewProp(element, X("type"), X("string"));
        xmlNewProp(element, X("value"), X(key.textValue.c_str()));
    }
    if (key.readOnly) {
        xmlNewProp(element, X("readonly"), X("1"));
    }
    for (const KeyNode& child : key.children) {
        WriteKey(element, child);
    }
}

} // namespace

// A linear scan in file order that returns the first match. The pointer becomes invalid when this
// key's children vector grows, for example through MakeKey's emplace_back.
KeyNode* KeyNode::FindChild(std::string_view childName)
{
    for (KeyNode& child : children) {
        if (child.name == childName) {
            return &child;
        }
    }
    return nullptr;
}

// The const_cast only lets both overloads share one search; FindChild changes nothing.
const KeyNode* KeyNode::FindChild(std::string_view childName) const
{
    return const_cast<KeyNode*>(this)->FindChild(childName);
}

// Trace for "a/b": the first slash is at 1, giving "a"; then start is 2 and no slash follows,
// giving "b", and the names are returned. "", "/a", "a/" and "a//b" each produce an empty name and
// so give nullopt.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (true) {
        size_t slash = path.find('/', start);
        // At the last name the slash is npos, and npos as a length takes the rest of the path.
        std::string_view name = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (name.empty()) {
            return std::nullopt;
        }
        names.emplace_back(name);
        if (slash == std::string_view::npos) {
            return names;
        }
        start = slash + 1;
    }
}

// names[0] must equal top's own name; each later name goes one level down through FindChild. The
// loop ends as soon as a level is missing, so the null result carries through. For example
// {"Editor","Options"} finds Options directly under a top key named Editor.
KeyNode* FindKey(KeyNode& top, const std::vector<std::string>& names)
{
    if (names.empty() || top.name != names[0]) {
        return nullptr;
    }
    KeyNode* key = &top;
    for (size_t i = 1; i < names.size() && key; ++i) {
        key = key->FindChild(names[i]);
    }
    return key;
}

const KeyNode* FindKey(const KeyNode& top, const std::vector<std::string>& names)
{
    return FindKey(const_cast<KeyNode&>(top), names);
}

// When top is absent it is created with names[0]; names.at(0) throws std::out_of_range on an empty
// list. Missing keys are appended after existing siblings with no value. The returned reference is
// invalidated by later growth of its parent's children.
KeyNode& MakeKey(std::optional<KeyNode>& top, const std::vector<std::string>& names)
{
    if (!top) {
        top.emplace();
        top->name = names.at(0);
    }
    KeyNode* key = &*top;
    for (size_t i = 1; i < names.size(); ++i) {
        KeyNode* child = key->FindChild(names[i]);
        if (!child) {
            child = &key->children.emplace_back();
            child->name = names[i];
        }
        key = child;
    }
    return *key;
}

bool IsStorableText(std::string_view text)
{
    // xmlCheckUTF8 reads a NUL-terminated copy, so an embedded NUL would end its check early. The
    // byte loop below still refuses that NUL, since 0 is below 0x20.
    if (xmlCheckUTF8(X(std::string(text).c_str())) == 0) {
        return false;
    }
    for (unsigned char c : text) {
        // Bytes below 0x20 other than tab, LF and CR are refused. So "a\x01b" fails here, while
        // "\xff\xfe" already failed the UTF-8 check.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            return false;
        }
    }
    return true;
}

std::optional<KeyNode> ParseKeyFile(const std::string& content, const std::string& topName,
                                    const std::string& fileName)
{
    // No network, no entity expansion, no external DTD: the file is data only.
    DocPtr doc(xmlReadMemory(content.data(), static_cast<int>(content.size()), fileName.c_str(), nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        const xmlError* error = xmlGetLastError();
        std::string detail = error && error->message ? error->message : "not well-formed";
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) {
            detail.pop_back();
        }
        const std::string place =
            error && error->line > 0 ? "line " + std::to_string(error->line) + ": " : "";
        throw TreeError{fileName + ": " + place + detail};
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());
    // Any other document element, e.g. "<settings/>", is refused rather than read as a file
    // without keys.
    if (!root || !IsElement(root, kRootElement)) {
        throw TreeError{fileName + ": the document element must be <" + std::string(kRootElement) + ">"};
    }
    // Only direct <key> children of <config> are searched, and the first one named topName wins.
    // Other top keys in the file are ignored, and a file with none for topName reads as holding
    // nothing.
    for (xmlNode* child = root->children; child; child = child->next) {
        if (IsElement(child, kKeyElement) && Attribute(child, "name").value_or("") == topName) {
            return ReadKey(child, fileName);
        }
    }
    return std::nullopt;
}

// A nullopt top yields a <config> document without keys. Format flag 1 makes libxml indent the
// output. A null buffer from the dump gives an empty string.
std::string FormatKeyFile(const std::optional<KeyNode>& top)
{
    DocPtr doc(xmlNewDoc(X("1.0")));
    xmlNode* root = xmlNewNode(nullptr, X(kRootElement));
    xmlDocSetRootElement(doc.get(), root);
    if (top) {
        WriteKey(root, *top);
    }
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &buffer, &size, "UTF-8", 1);
    XmlText owner(buffer);
    return buffer ? std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size))
                  : std::string();
}

} // namespace TealConfig
