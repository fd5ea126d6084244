/*
 * Maps a served file's extension to its Content-Type. The table is built on first use and only
 * read after that, and ContentTypeFor looks an extension up exactly, falling back to plain UTF-8
 * text.
 */
#include "WebServer/Common/ContentTypes.h"

#include <map>

namespace TealProxy::HttpServer {
namespace {

// Only css, xml and js get CharsetUtf8 appended, so "css" maps to "text/css; charset=utf-8"; html
// and the image and font types carry no charset.
const std::map<std::string, std::string>& ContentTypeTable()
{
    // Built once, on first use, under the guarantee of a function-local static.
    static const std::map<std::string, std::string> table{
        {"html", ContentTypeHtml},
        {"htm", ContentTypeHtml},
        {"css", std::string("text/css") + CharsetUtf8},
        {"xml", std::string("text/xml") + CharsetUtf8},
        {"gif", "image/gif"},
        {"ico", "image/x-icon"},
        {"jpe", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"jpg", "image/jpeg"},
        {"png", "image/png"},
        {"pdf", "application/pdf"},
        {"eml", "message/rfc822"},
        {"cpk", ContentTypeOctetStream},
        {"woff", "application/x-font-woff"},
        {"svg", "image/svg+xml"},
        {"eot", "application/vnd.ms-fontobject"},
        {"ttf", "application/x-font-ttf"},
        {"js", std::string("application/x-javascript") + CharsetUtf8},
    };
    return table;
}

} // namespace

std::string ContentTypeFor(const std::string& extension)
{
    const auto& table = ContentTypeTable();
    const auto found = table.find(extension);
    // A miss, such as an empty extension or "HTML" in upper case, yields ContentTypeText.
    return found == table.end() ? ContentTypeText : found->second;
}

} // namespace TealProxy::HttpServer
