#include "templates/customview/XslSafety.h"

#include "platform/PathInside.h"
#include "proxy/json/XmlErrorLog.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/uri.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace TealProxy::ProxyFunctions::CustomView {

namespace fs = std::filesystem;

// The run of this thread, for libxslt's loader (a C callback without a user pointer).
thread_local XslRun* currentRun = nullptr;

struct XslRunAccess
{
    static const fs::path& Folder(const XslRun& run) { return run.folder_; }
    static void Refuse(XslRun& run) { run.refused_ = true; }
};

namespace {

xmlExternalEntityLoader localLoader = nullptr;

struct PrefsFree
{
    void operator()(xsltSecurityPrefs* prefs) const { xsltFreeSecurityPrefs(prefs); }
};
std::unique_ptr<xsltSecurityPrefs, PrefsFree> prefs;

struct UriFree
{
    void operator()(xmlURI* uri) const { xmlFreeURI(uri); }
};
struct ParserFree
{
    void operator()(xmlParserCtxt* parser) const { xmlFreeParserCtxt(parser); }
};

// "scheme://..." with any scheme but "file" (letters compared without regard to case).
bool IsNetworkUrl(std::string_view url)
{
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0) {
        return false;
    }
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '+' && c != '-' && c != '.') {
            return false; // a local path that happens to hold "://"
        }
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme != "file";
}

xmlParserInputPtr LocalFilesOnly(const char* url, const char* id, xmlParserCtxtPtr context)
{
    if (url != nullptr && IsNetworkUrl(url)) {
        if (currentRun != nullptr) {
            XslRunAccess::Refuse(*currentRun);
        }
        LogXmlError(nullptr, "network access refused for %s", url);
        return nullptr;
    }
    return localLoader(url, id, context);
}

// The local file a URI reference names: a "file:" URI (without host or on "localhost") or a
// reference without scheme, made absolute against the folder; nothing for any other scheme.
std::optional<fs::path> LocalPath(const char* reference, const fs::path& folder)
{
    const std::unique_ptr<xmlURI, UriFree> uri(xmlParseURI(reference));
    fs::path path;
    if (!uri) {
        path = reference; // not a URI reference at all (a blank in it): a plain path
    } else if (uri->scheme == nullptr ||
               (xmlStrcasecmp(reinterpret_cast<const xmlChar*>(uri->scheme), BAD_CAST "file") == 0 &&
                (uri->server == nullptr || uri->server[0] == '\0' ||
                 xmlStrcasecmp(reinterpret_cast<const xmlChar*>(uri->server), BAD_CAST "localhost") == 0))) {
        if (uri->path == nullptr || uri->query != nullptr) {
            return std::nullopt;
        }
        path = uri->path; // unescaped by the parser
    } else {
        return std::nullopt;
    }
    return path.is_absolute() ? path : folder / path;
}

// The file with its links resolved, when it is a regular file inside the folder (by whole path
// components).
std::optional<fs::path> FileInside(const fs::path& path, const fs::path& folder)
{
    std::error_code error;
    if (folder.empty()) {
        return std::nullopt;
    }
    const fs::path real = fs::canonical(path, error);
    if (error || !fs::is_regular_file(real, error)) {
        return std::nullopt;
    }
    return Platform::PathLiesIn(real, folder) ? std::optional<fs::path>(real) : std::nullopt;
}

// True when the document declares an entity whose text lies elsewhere: it is never loaded, and a
// stylesheet that relies on one is refused rather than run with the reference left unexpanded.
bool DeclaresExternalEntity(const xmlDoc& doc)
{
    for (const xmlDtd* dtd : {doc.intSubset, doc.extSubset}) {
        for (const xmlNode* node = dtd != nullptr ? dtd->children : nullptr; node != nullptr;
             node = node->next) {
            if (node->type == XML_ENTITY_DECL) {
                const auto* entity = reinterpret_cast<const xmlEntity*>(node);
                if (entity->etype != XML_INTERNAL_GENERAL_ENTITY &&
                    entity->etype != XML_INTERNAL_PARAMETER_ENTITY &&
                    entity->etype != XML_INTERNAL_PREDEFINED_ENTITY) {
                    return true;
                }
            }
        }
    }
    return false;
}

void ReportRefusal(const char* uri, void* context, xsltLoadType type, const char* why)
{
    const char* format = "reading %s refused: %s\n";
    switch (type) {
    case XSLT_LOAD_DOCUMENT:
        // Marks the transformation as failed.
        xsltTransformError(static_cast<xsltTransformContextPtr>(context), nullptr, nullptr, format, uri, why);
        break;
    case XSLT_LOAD_STYLESHEET:
        // Counts as an error of the stylesheet being compiled.
        xsltTransformError(nullptr, static_cast<xsltStylesheetPtr>(context), nullptr, format, uri, why);
        break;
    default:
        xsltTransformError(nullptr, nullptr, nullptr, format, uri, why);
        break;
    }
}

// libxslt's loader of the stylesheet, its imports and includes, and the documents of document():
// files inside the run's folder only, parsed without DTD, entities or network.
xmlDocPtr LoadInsideFolder(const xmlChar* uri, xmlDictPtr dict, int options, void* context, xsltLoadType type)
{
    const char* reference = reinterpret_cast<const char*>(uri);
    XslRun* run = currentRun;
    std::optional<fs::path> file;
    if (run != nullptr && reference != nullptr) {
        const std::optional<fs::path> path = LocalPath(reference, XslRunAccess::Folder(*run));
        if (path) {
            file = FileInside(*path, XslRunAccess::Folder(*run));
        }
    }
    if (!file) {
        if (run != nullptr) {
            XslRunAccess::Refuse(*run);
        }
        ReportRefusal(reference != nullptr ? reference : "", context, type,
                      "only files in the stylesheet's folder may be read");
        return nullptr;
    }
    const std::unique_ptr<xmlParserCtxt, ParserFree> parser(xmlNewParserCtxt());
    if (!parser) {
        return nullptr;
    }
    if (dict != nullptr) {
        // Stylesheet documents share the dictionary of the stylesheet they belong to.
        xmlDictFree(parser->dict);
        parser->dict = dict;
        xmlDictReference(dict);
    }
    options &=
        ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID | XML_PARSE_XINCLUDE);
    options |= XML_PARSE_NONET;
    xmlDocPtr doc = xmlCtxtReadFile(parser.get(), file->c_str(), nullptr, options);
    if (doc != nullptr && DeclaresExternalEntity(*doc)) {
        xmlFreeDoc(doc);
        XslRunAccess::Refuse(*run);
        ReportRefusal(reference, context, type, "external entities are not loaded");
        return nullptr;
    }
    if (doc != nullptr) {
        // The base of the document's relative references, in a form that survives blanks and
        // non-ASCII letters.
        xmlFree(const_cast<xmlChar*>(doc->URL));
        doc->URL = xmlStrdup(BAD_CAST FileUrl(*file).c_str());
    }
    return doc;
}

void Install()
{
    prefs.reset(xsltNewSecurityPrefs());
    if (!prefs) {
        throw std::bad_alloc();
    }
    for (const xsltSecurityOption option : {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                            XSLT_SECPREF_WRITE_NETWORK, XSLT_SECPREF_READ_NETWORK}) {
        xsltSetSecurityPrefs(prefs.get(), option, xsltSecurityForbid);
    }
    xsltSetDefaultSecurityPrefs(prefs.get());
    xsltSetLoaderFunc(LoadInsideFolder);
    localLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(LocalFilesOnly);
}

} // namespace

void InstallXslSafety()
{
    static std::once_flag once;
    std::call_once(once, Install);
}

std::string FileUrl(const fs::path& absolute)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : absolute.string()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                                (byte >= '0' && byte <= '9') || c == '/' || c == '-' || c == '.' ||
                                c == '_' || c == '~';
        if (unreserved) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4U];
            url += kHex[byte & 0xFU];
        }
    }
    return url;
}

XslRun::XslRun(const fs::path& folder)
{
    if (currentRun != nullptr) {
        throw std::logic_error("stylesheet runs do not nest");
    }
    std::error_code error;
    folder_ = fs::canonical(folder, error);
    if (error) {
        folder_.clear(); // nothing is inside an empty folder path: every load is refused
    }
    currentRun = this;
}

XslRun::~XslRun()
{
    currentRun = nullptr;
}

} // namespace TealProxy::ProxyFunctions::CustomView
