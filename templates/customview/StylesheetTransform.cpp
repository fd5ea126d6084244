#include "templates/customview/StylesheetTransform.h"

#include "WebServer/Common/ProxyError.h"
#include "WebServer/Common/XmlErrorLog.h"
#include "templates/customview/XslSafety.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <limits>
#include <memory>
#include <new>

namespace TealProxy::ProxyFunctions::CustomView {

namespace {

struct DocFree
{
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct StylesheetFree
{
    void operator()(xsltStylesheet* style) const { xsltFreeStylesheet(style); }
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
    return bytes != nullptr && length > 0
               ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length))
               : std::string();
}

} // namespace

std::string TransformWithStylesheet(const std::string& xml, const std::string& stylesheetPath,
                                    const std::string& cause)
{
    InstallXslSafety();
    xmlSetGenericErrorFunc(nullptr, LogXmlError);
    xsltSetGenericErrorFunc(nullptr, LogXmlError);

    if (xml.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return "";
    }
    // No DTD loading, no entity substitution, no network.
    const Doc message(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET));
    if (!message) {
        return "";
    }

    unsigned refusedBefore = RefusedNetworkLoads();
    const std::unique_ptr<xsltStylesheet, StylesheetFree> style(
        xsltParseStylesheetFile(reinterpret_cast<const xmlChar*>(stylesheetPath.c_str())));
    if (!style || RefusedNetworkLoads() != refusedBefore) {
        ThrowProxyError(ErrorCode::kCustomModeXml, cause);
    }

    refusedBefore = RefusedNetworkLoads();
    const Doc result(xsltApplyStylesheet(style.get(), message.get(), nullptr));
    if (!result || RefusedNetworkLoads() != refusedBefore) {
        ThrowProxyError(ErrorCode::kCustomModeXsl, cause);
    }
    return Serialise(result.get(), style.get());
}

} // namespace TealProxy::ProxyFunctions::CustomView
