#include "readmode/pdf/PageStamp.h"

#include <regex>

namespace TealProxy::ReadMode {
namespace {

// The converter prints CSS lengths at 0.767 of their size; the sheet fills an A4 page (297 mm) less
// a little, so that it never spills onto a second one. Nothing of the sheet may paint over the
// page beneath. The markings keep clear of the 6.35 mm at each edge that printers may not print.
constexpr const char* kStampStyle =
    "<style>html,body,.zul-pdf,.zul-pdf-stamp,.zul-pdf-stamp *{background:none !important}"
    "html,body{margin:0;padding:0}"
    ".zul-pdf-stamp{position:relative;height:385mm;overflow:hidden}"
    ".zul-pdf-stamp-head{padding-top:6mm}"
    ".zul-pdf-stamp-foot{position:absolute;left:0;right:0;bottom:14mm}"
    ".zul-pdf-stamp .zul-RM-footer-pagenumber{display:none}</style>";

struct Parts
{
    std::string head;
    std::string bodyClass;
    std::string body;
};

std::optional<Parts> Split(const std::string& page)
{
    static const std::regex bodyTag(R"(<body\b([^>]*)>)", std::regex::icase);
    static const std::regex classAttribute(R"re(\bclass\s*=\s*("([^"]*)"|'([^']*)'))re", std::regex::icase);
    std::smatch tag;
    if (!std::regex_search(page, tag, bodyTag)) {
        return std::nullopt;
    }
    const std::size_t start = static_cast<std::size_t>(tag.position(0) + tag.length(0));
    const std::size_t end = page.rfind("</body>");
    if (end == std::string::npos || end < start) {
        return std::nullopt;
    }
    Parts parts;
    parts.body = page.substr(start, end - start);
    const std::string attributes = tag[1].str();
    std::smatch found;
    if (std::regex_search(attributes, found, classAttribute)) {
        parts.bodyClass = found[2].matched ? found[2].str() : found[3].str();
    }
    const std::size_t headStart = page.find("<head>");
    const std::size_t headEnd = page.find("</head>");
    if (headStart != std::string::npos && headEnd != std::string::npos && headEnd > headStart) {
        parts.head = page.substr(headStart + 6, headEnd - headStart - 6);
    }
    return parts;
}

// A class taken from a single-quoted attribute may hold a double quote.
std::string DoubleQuoted(const std::string& text)
{
    std::string quoted;
    for (const char c : text) {
        quoted += c == '"' ? std::string("&quot;") : std::string(1, c);
    }
    return quoted;
}

} // namespace

std::optional<std::string> StampDocument(const std::string& headerPage, const std::string& footerPage)
{
    const std::optional<Parts> header = Split(headerPage);
    const std::optional<Parts> footer = Split(footerPage);
    if (!header || !footer) {
        return std::nullopt;
    }
    return "<!DOCTYPE HTML><html><head>" + header->head + kStampStyle + "</head><body class=\"" +
           DoubleQuoted(header->bodyClass) +
           "\"><div class=\"zul-pdf-stamp\"><div class=\"zul-pdf-stamp-head\">" + header->body +
           "</div><div class=\"zul-pdf-stamp-foot\">" + footer->body + "</div></div></body></html>";
}

} // namespace TealProxy::ReadMode
