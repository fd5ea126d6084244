/*
 * Only getMessageAsText and convert have their JSON arguments parsed, for "format" and, for the
 * first, "unicode". EncodeResult asks ResultNeedsUtf8 and hands the result to the conversion only
 * when it answers true.
 */
#include "proxy/ResultEncoding.h"

#include "proxy/json/JsonUtil.h"
#include "base/text/CodePage.h"

#include <optional>
#include <stdexcept>
#include <utility>

using TextConversion::MoveCodePageToUtf8;

namespace TealProxy::ProxyFunctions {

namespace {

std::optional<JsonUtil::Value> ParsedArguments(const std::string& arguments)
{
    try {
        return JsonUtil::Parse(arguments);
    } catch (const std::invalid_argument&) {
        // A parse failure reported as std::invalid_argument becomes nullopt, which the callers
        // read as "leave unconverted".
        return std::nullopt;
    }
}

std::string Format(const JsonUtil::Value& arguments, int line)
{
    return JsonUtil::RequiredString(arguments, "format", __FILE__, line);
}

} // namespace

bool ResultNeedsUtf8(const std::string& name, const std::string& arguments)
{
    if (name == "getMessageAsText") {
        const auto parsed = ParsedArguments(arguments);
        if (!parsed) {
            return false;
        }
        std::optional<bool> unicode;
        if (parsed->is_object()) {
            const auto it = parsed->find("unicode");
            if (it != parsed->end() && it->is_boolean()) {
                unicode = it->get<bool>();
            }
        }
        // Read before unicode is consulted, so a missing format throws even when unicode would
        // decide: {"unicode": true} alone throws.
        const std::string format = Format(*parsed, __LINE__);
        if (unicode) {
            return *unicode;
        }
        // With no boolean unicode, format "html" gives true and "xml" gives false.
        return format != "xml" && format != "custommodexml";
    }
    if (name == "convert") {
        const auto parsed = ParsedArguments(arguments);
        if (!parsed) {
            return false;
        }
        return Format(*parsed, __LINE__) != "xml";
    }
    return true;
}

std::string EncodeResult(const std::string& name, const std::string& arguments, std::string result)
{
    if (!ResultNeedsUtf8(name, arguments)) {
        return result;
    }
    return MoveCodePageToUtf8(std::move(result));
}

} // namespace TealProxy::ProxyFunctions
