// The browser's main read of the open message: getMessageTree (the JSON tree of the whole message
// or of one element, with document-wide facts, and for the whole message the template's set and
// field metadata from the template's JSON cache) and getTemplateMetaData.
#pragma once

#include "base/engine/EngineIds.h"
#include "proxy/OperationTable.h"

#include <cstddef>
#include <string>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

std::string GetMessageTree(ProxyContext& context, const std::string& arguments);
// {"sets", "fields"} of every definition of the document's template; "" without a document. Built
// once and kept while the template, its settings and the installed packages stay as they are.
std::string GetTemplateMetaData(ProxyContext& context, const std::string& arguments);
// How many times this process built the metadata text.
std::size_t TemplateMetaDataBuilds();

// The template file of the identified template; error 50004 when the engine names none.
std::string GetTemplatePath(const Forms::Engine::TemplateId& id);

void RegisterTreeQueries(OperationTable& table);

} // namespace TealProxy::ProxyFunctions
