// The central schema repository: a folder (Shared Editor/CentralSchemaRepository, "" = none) whose
// "repository.xml" lists schema packages to have ("AddedSchemas") and to remove
// ("RemovedSchemas"). updateSchemas runs ApplySchemaRepositoryChanges after the engine's own
// update: it imports the listed packages the engine lacks and deletes the listed ones it has.
// The file is read without network access or entity substitution; nothing in it is executed, and
// a package folder is always taken below the repository folder.
#pragma once

#include "formsengine/Engine.h"

#include <libxml/tree.h>
#include <map>
#include <string>

namespace TealProxy::ProxyFunctions {
class ProxyContext;
}

namespace TealProxy::Templates {

// The attribute's text; "" when it is absent.
std::string GetXmlAttribute(const xmlNode* element, const char* name);

// Identifier -> folder of every "Schema" of every section of that name under the root, in byte
// order of the identifiers; the first folder of an identifier stays; empty identifiers are skipped.
std::map<std::string, std::string> ReadRepositorySection(xmlDoc* document, const char* section);

// Engine errors pass on; imports and deletes made before one stay made.
void ApplySchemaRepositoryChanges(ProxyFunctions::ProxyContext& context,
                                  Forms::Engine::MtfProgress& progress);

} // namespace TealProxy::Templates
