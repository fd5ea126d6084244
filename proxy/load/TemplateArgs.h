// The template a message is to be opened with, as the browser names it: three identifier texts
// and whether a binary message carries its 47001 header.
#pragma once

#include "proxy/json/JsonUtil.h"

#include <string>

namespace TealProxy::ProxyFunctions {

struct TemplateArgs
{
    std::string basicTemplate;
    std::string baseline;
    std::string identifier;
    bool isBinaryWithHeader = true;

    // All three texts are set.
    bool Given() const { return !basicTemplate.empty() && !baseline.empty() && !identifier.empty(); }
    // "('" + basicTemplate + "', '" + baseline + "', '" + identifier + "')", the cause of 50012.
    std::string Cause() const;
};

// From the member "template" when it is an object holding "basicTemplate", else from the
// arguments themselves; absent texts are empty, isBinaryWithHeader defaults to true.
TemplateArgs ReadTemplateArgs(const JsonUtil::Value& arguments);

// An identifier that ends with ":" + basicTemplate (letters compared without case) loses that end.
std::string StripBasicTemplateSuffix(const std::string& identifier, const std::string& basicTemplate);

} // namespace TealProxy::ProxyFunctions
