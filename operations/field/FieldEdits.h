// The API operations that work on single fields and on the user template's custom properties:
// values addressed by definition numbers, composite fields, search and replace-all, properties of
// fields, sections and the template, field defaults, values and valid alternatives. Each takes the
// argument text (a JSON object) and answers compact JSON text, or "" when the text is not JSON.
#pragma once

#include "proxy/ProxyContext.h"

#include <optional>
#include <string>

namespace TealProxy::Operations {

using ProxyFunctions::ProxyContext;

std::string ExpandCompositeField(ProxyContext& context, const std::string& arguments);
std::string CollapseCompositeField(ProxyContext& context, const std::string& arguments);
std::string SearchInTree(ProxyContext& context, const std::string& arguments);
std::string ReplaceAll(ProxyContext& context, const std::string& arguments);
std::string AddDefaultVariable(ProxyContext& context, const std::string& arguments);
std::string SetFieldValueByNumber(ProxyContext& context, const std::string& arguments);
std::string GetFieldProperties(ProxyContext& context, const std::string& arguments);
std::string SetFieldProperties(ProxyContext& context, const std::string& arguments);
std::string GetSectionProperties(ProxyContext& context, const std::string& arguments);
std::string SetSectionProperties(ProxyContext& context, const std::string& arguments);
std::string SetMessageProperties(ProxyContext& context, const std::string& arguments);
std::string GetFieldDefaults(ProxyContext& context, const std::string& arguments);
std::string GetFieldValue(ProxyContext& context, const std::string& arguments);
std::string GetValidAlternatives(ProxyContext& context, const std::string& arguments);

// The value a collapsed composite takes from its sub-fields (nothing: no value).
std::optional<std::string> CollapsedValue(const Forms::Engine::MtfNode* composite, bool vmf);

} // namespace TealProxy::Operations
