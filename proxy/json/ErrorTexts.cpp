// Loading the error-text file into the process table and the forms engine.
#include "proxy/json/ErrorTexts.h"

#include "proxy/json/XmlErrorLog.h"
#include "base/text/CodePage.h"

#include <cctype>
#include <charconv>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <map>
#include <memory>
#include <mutex>

using TextConversion::Utf8ToCodePage;

namespace TealProxy {

namespace {

std::mutex tableMutex;
std::map<std::string, std::string>& Table()
{
    static std::map<std::string, std::string> table;
    return table;
}

struct DocFree
{
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextFree
{
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct ObjectFree
{
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};

// An attribute's text with entity references replaced; false when the attribute is absent.
bool Attribute(xmlNode* node, const char* name, std::string& text)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) {
        return false;
    }
    text = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return true;
}

// A key the forms engine owns: a whole decimal integer in 0..29999 without leading blank.
// Negative numbers stay in the table: handed over as unsigned they would name an unrelated code.
bool EngineCode(const std::string& key, unsigned& code)
{
    if (key.empty() || std::isspace(static_cast<unsigned char>(key.front())) != 0) {
        return false;
    }
    long long n = 0;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), n);
    if (ec != std::errc() || end != key.data() + key.size() || n < 0 || n >= 30000) {
        return false;
    }
    code = static_cast<unsigned>(n);
    return true;
}

} // namespace

void LoadErrorTexts(const std::string& path, const EngineErrorTextSink& engineTexts)
{
    xmlSetGenericErrorFunc(nullptr, LogXmlError);
    // No network, no DTD loading, no entity substitution into the tree: only the file itself counts.
    const std::unique_ptr<xmlDoc, DocFree> doc(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET));
    if (!doc) {
        return;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root == nullptr || !xmlStrEqual(root->name, reinterpret_cast<const xmlChar*>("zul"))) {
        return;
    }
    const std::unique_ptr<xmlXPathContext, ContextFree> context(xmlXPathNewContext(doc.get()));
    if (!context) {
        return;
    }
    const std::unique_ptr<xmlXPathObject, ObjectFree> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>("/zul/text"), context.get()));
    if (!result || result->nodesetval == nullptr) {
        return;
    }
    const xmlNodeSet* nodes = result->nodesetval;
    for (int i = 0; i < nodes->nodeNr; ++i) {
        std::string key;
        std::string value;
        if (!Attribute(nodes->nodeTab[i], "key", key)) {
            key = "-1";
        }
        Attribute(nodes->nodeTab[i], "value", value);
        if (key == "-1" && value.empty()) {
            continue;
        }
        value = Utf8ToCodePage(value);
        unsigned code = 0;
        if (EngineCode(key, code)) {
            if (engineTexts) {
                engineTexts(code, value);
            }
            continue;
        }
        const std::lock_guard<std::mutex> lock(tableMutex);
        Table()[key] = value;
    }
}

bool LookupErrorText(const std::string& key, std::string& text)
{
    const std::lock_guard<std::mutex> lock(tableMutex);
    const auto it = Table().find(key);
    if (it == Table().end()) {
        return false;
    }
    text = it->second;
    return true;
}

bool LookupErrorTextByCode(int code, std::string& text)
{
    return LookupErrorText(std::to_string(code), text);
}

void ClearErrorTexts()
{
    const std::lock_guard<std::mutex> lock(tableMutex);
    Table().clear();
}

} // namespace TealProxy
