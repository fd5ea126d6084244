/*
 * Parses the message XML, loads the user's stylesheet and applies it, returning the result
 * serialised as text. An XslRun over the stylesheet's real folder is asked after parsing and again
 * after applying, and a refusal it reports fails the step just as a libxslt failure would. An
 * oversized or unparsable message yields empty text. Stylesheet problems raise kCustomModeXml and
 * transformation failures raise kCustomModeXsl, both carrying cause.
 */
#include "templates/customview/StylesheetTransform.h"

#include "proxy/json/ProxyError.h"
#include "proxy/json/XmlErrorLog.h"
#include "templates/customview/XslSafety.h"

#include <filesystem>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <limits>
#include <memory>
#include <new>
#include <system_error>

namespace TealProxy::ProxyFunctions::CustomView {

namespace {

// Each deleter frees its libxml2 or libxslt object through that library's own function when the
// owning unique_ptr leaves scope, including on the throw paths.
struct DocFree
{
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct StylesheetFree
{
    void operator()(xsltStylesheet* style) const { xsltFreeStylesheet(style); }
};
struct TransformFree
{
    void operator()(xsltTransformContext* transform) const { xsltFreeTransformContext(transform); }
};
struct BufferFree
{
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// The result serialised as the stylesheet's xsl:output asks.
std::string Serialise(xmlDoc* result, xsltStylesheet* style)
{
    const std::unique_ptr<xmlBuffer, BufferFree> buffer(xmlBufferCreate());
    if (!buffer) {
        throw std::bad_alloc();
    }
    xmlOutputBuffer* out = xmlOutputBufferCreateBuffer(buffer.get(), nullptr);
    if (out == nullptr) {
        throw std::bad_alloc();
    }
    xsltSaveResultTo(out, result, style);
    xmlOutputBufferClose(out); // flushes into buffer, which stays ours
    const xmlChar* bytes = xmlBufferContent(buffer.get());
    const int length = xmlBufferLength(buffer.get());
    // A missing or empty buffer yields an empty string, so no string is ever built from a null
    // pointer.
    return bytes != nullptr && length > 0
               ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length))
               : std::string();
}

} // namespace

std::string TransformWithStylesheet(const std::string& xml, const std::string& stylesheetPath,
                                    const std::string& cause)
{
    InstallXslSafety();
    // Sends libxml2 and libxslt generic error messages to LogXmlError before any parsing starts.
    xmlSetGenericErrorFunc(nullptr, LogXmlError);
    xsltSetGenericErrorFunc(nullptr, LogXmlError);

    // xmlReadMemory takes an int length, so a message longer than INT_MAX bytes is never parsed
    // and yields empty text.
    if (xml.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return "";
    }
    // No DTD loading, no entity substitution, no network.
    const Doc message(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET));
    if (!message) {
        return "";
    }

    // The stylesheet's own folder bounds what it reads: taken after links are resolved, and the
    // path handed on as a file URL so that blanks and non-ASCII letters pass libxslt's checks.
    std::error_code error;
    const std::filesystem::path sheet = std::filesystem::canonical(stylesheetPath, error);
    if (error) {
        ThrowProxyError(ErrorCode::kCustomModeXml, cause);
    }
    const XslRun run(sheet.parent_path());
    const std::unique_ptr<xsltStylesheet, StylesheetFree> style(
        xsltParseStylesheetFile(reinterpret_cast<const xmlChar*>(FileUrl(sheet).c_str())));
    if (!style || run.Refused()) {
        ThrowProxyError(ErrorCode::kCustomModeXml, cause);
    }
    // The context is made here so it can be passed to xsltApplyStylesheetUser; a null context is
    // treated as out of memory.
    const std::unique_ptr<xsltTransformContext, TransformFree> transform(
        xsltNewTransformContext(style.get(), message.get()));
    if (!transform) {
        throw std::bad_alloc();
    }
    const Doc result(
        xsltApplyStylesheetUser(style.get(), message.get(), nullptr, nullptr, nullptr, transform.get()));
    // A refusal recorded during the run fails the transformation even when libxslt returned a
    // result.
    if (!result || run.Refused()) {
        ThrowProxyError(ErrorCode::kCustomModeXsl, cause);
    }
    return Serialise(result.get(), style.get());
}

} // namespace TealProxy::ProxyFunctions::CustomView
