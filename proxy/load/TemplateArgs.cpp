/*
 * Reads the template the browser names from JSON arguments, formats the template's three texts as
 * an error cause, and trims a basic template suffix off an identifier.
 */
#include "proxy/load/TemplateArgs.h"

#include <boost/algorithm/string/predicate.hpp>

namespace TealProxy::ProxyFunctions {

std::string TemplateArgs::Cause() const
{
    return "('" + basicTemplate + "', '" + baseline + "', '" + identifier + "')";
}

TemplateArgs ReadTemplateArgs(const JsonUtil::Value& arguments)
{
    const JsonUtil::Value* source = &arguments;
    // The nested "template" object is used only when it holds "basicTemplate"; otherwise the
    // arguments are read at top level.
    if (arguments.is_object()) {
        const auto found = arguments.find("template");
        if (found != arguments.end() && found->is_object() && found->contains("basicTemplate")) {
            source = &*found;
        }
    }
    TemplateArgs args;
    if (!source->is_object()) {
        return args;
    }
    args.basicTemplate = JsonUtil::GetString(*source, "basicTemplate", "");
    args.identifier = JsonUtil::GetString(*source, "identifier", "");
    args.baseline = JsonUtil::GetString(*source, "baseline", "");
    // A missing flag keeps the default true.
    args.isBinaryWithHeader = JsonUtil::GetBool(*source, "isBinaryWithHeader", true);
    return args;
}

std::string StripBasicTemplateSuffix(const std::string& identifier, const std::string& basicTemplate)
{
    const std::string suffix = ":" + basicTemplate;
    // The comparison ignores case: "ABC:Xy" with basic template "xY" gives "ABC", while "ABC"
    // alone stays unchanged.
    if (identifier.size() >= suffix.size() && boost::algorithm::iends_with(identifier, suffix)) {
        return identifier.substr(0, identifier.size() - suffix.size());
    }
    return identifier;
}

} // namespace TealProxy::ProxyFunctions
