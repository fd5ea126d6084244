#include "readmode/pdf/PageStamp.h"

#include <regex>

namespace TealProxy::ReadMode {
namespace {

// Sheets as high as the paper less a millimetre, so that rounding never spills onto a sheet more.
constexpr const char* kStampStyle =
    "<style>html,body{margin:0;padding:0;background:none}"
    ".zul-pdf-stamp{position:relative;height:296mm;overflow:hidden;page-break-after:always}"
    ".zul-pdf-stamp:last-child{page-break-after:auto}"
    ".zul-pdf-stamp-foot{position:absolute;left:0;right:0;bottom:0}</style>";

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

std::string Numbered(const std::string& footer, int page, int pages)
{
    static const std::regex pageNumber(R"re(<span class=(["'])page\1></span>)re");
    static const std::regex pageCount(R"re(<span class=(["'])topage\1></span>)re");
    const std::string withPage =
        std::regex_replace(footer, pageNumber, "<span class=$1page$1>" + std::to_string(page) + "</span>");
    return std::regex_replace(withPage, pageCount,
                              "<span class=$1topage$1>" + std::to_string(pages) + "</span>");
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

std::optional<std::string> StampDocument(const std::string& headerPage, const std::string& footerPage,
                                         int pages)
{
    const std::optional<Parts> header = Split(headerPage);
    const std::optional<Parts> footer = Split(footerPage);
    if (!header || !footer) {
        return std::nullopt;
    }
    std::string stamp = "<!DOCTYPE HTML><html><head>" + header->head + kStampStyle + "</head><body class=\"" +
                        DoubleQuoted(header->bodyClass) + "\">";
    for (int k = 1; k <= pages; ++k) {
        stamp += "<div class=\"zul-pdf-stamp\"><div class=\"zul-pdf-stamp-head\">" + header->body +
                 "</div><div class=\"zul-pdf-stamp-foot\">" + Numbered(footer->body, k, pages) +
                 "</div></div>";
    }
    return stamp + "</body></html>";
}

} // namespace TealProxy::ReadMode
