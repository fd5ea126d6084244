/*
 * Maps output format names to the engine settings each one needs, and maps file names to format
 * names by their last four characters.
 */
#include "proxy/output/OutputFormat.h"

#include "proxy/json/ProxyError.h"
#include "base/config/ConfigFacade.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

using TealConfig::GetFileName;

namespace TealProxy::ProxyFunctions {

OutputFormat LookupOutputFormat(const std::string& name)
{
    // Each entry is code, long version, template file, mode. "long" shares the code of "default",
    // and "template" shares the code of "text".
    static const std::array<std::pair<const char*, OutputFormat>, 7> formats{{
        {"default", {'d', false, false, 0}},
        {"long", {'d', true, false, 0}},
        {"text", {'t', false, false, 0}},
        {"binary", {'b', false, false, 0}},
        {"xml", {'x', false, false, 0}},
        {"template", {'t', false, true, 0}},
        {"custommodexml", {'x', false, false, 4}},
    }};
    // A linear, case-sensitive match, so "XML" is unknown.
    for (const auto& [formatName, format] : formats) {
        if (name == formatName) {
            return format;
        }
    }
    ThrowProxyError(ErrorCode::kFormatFailed, name);
}

bool IsArmouredFormat(bool vmf, const std::string& format)
{
    return vmf && (format == "default" || format == "text");
}

std::string FormatFromExtension(const std::string& fileName, bool allowShort)
{
    // A name of four characters or fewer has no room for anything before an extension, so ".tlx"
    // alone counts as short.
    if (fileName.size() <= 4) {
        if (allowShort) {
            return "default";
        }
        ThrowProxyError(ErrorCode::kTemplatePath, GetFileName(fileName));
    }
    // Only the tail counts, whatever the directories: "dir.xml/file.ad3" gives ".ad3".
    // "report.TLX" lowers to ".tlx", which falls through to "default".
    std::string extension = fileName.substr(fileName.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".ad3") {
        return "text";
    }
    if (extension == ".bin" || extension == ".vmf") {
        return "binary";
    }
    if (extension == ".xml") {
        return "xml";
    }
    return "default";
}

} // namespace TealProxy::ProxyFunctions
