/*
 * Brings the engine's installed schema packages in line with the central repository's
 * repository.xml. ApplySchemaRepositoryChanges reads the configured folder and parses the file
 * with libxml2. ReadRepositorySection turns the AddedSchemas and RemovedSchemas sections into
 * identifier-to-folder maps. Listed packages already installed are dropped from the added map, and
 * installed ones listed as removed are marked. All imports are made before any delete. With no
 * folder configured, no file, or a file that fails to parse, nothing is imported or deleted.
 */
#include "templates/SchemaRepository.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/log/ProgramLog.h"
#include "platform/PathInside.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/FileText.h"
#include "proxy/json/XmlErrorLog.h"

#include <filesystem>
#include <libxml/parser.h>
#include <memory>
#include <set>

using TealConfig::GetConfigString;

namespace TealProxy::Templates {

namespace FE = Forms::Engine;
namespace fs = std::filesystem;

namespace {

// Deleter that lets unique_ptr free the parsed libxml2 document with xmlFreeDoc when it leaves
// scope.
struct DocFree
{
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// Only element nodes match, so text and comment nodes between elements are passed over; the name
// compare is byte-exact.
bool Named(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>(name));
}

} // namespace

std::string GetXmlAttribute(const xmlNode* element, const char* name)
{
    // xmlGetProp hands back a string the caller owns, so it is copied into std::string and then
    // released with xmlFree.
    xmlChar* value = xmlGetProp(element, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) {
        return "";
    }
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::map<std::string, std::string> ReadRepositorySection(xmlDoc* document, const char* section)
{
    std::map<std::string, std::string> map;
    const xmlNode* root = xmlDocGetRootElement(document);
    // A root of another name, or no root at all, yields an empty map, so such a file adds and
    // removes nothing.
    if (root == nullptr || !Named(root, "SchemaDefinitionRepository")) {
        return map;
    }
    for (const xmlNode* part = root->children; part; part = part->next) {
        if (!Named(part, section)) {
            continue;
        }
        // Only direct children of the section are read; a Schema nested one level deeper is not
        // seen.
        for (const xmlNode* schema = part->children; schema; schema = schema->next) {
            if (!Named(schema, "Schema")) {
                continue;
            }
            const std::string identifier = GetXmlAttribute(schema, "identifier");
            if (!identifier.empty()) {
                map.emplace(identifier, GetXmlAttribute(schema, "folder"));
            }
        }
    }
    return map;
}

void ApplySchemaRepositoryChanges(ProxyFunctions::ProxyContext& /*context*/, FE::MtfProgress& progress)
{
    const std::string folder = GetConfigString(ConfigKeys::CentralSchemaRepository, "");
    // An empty setting means there is no central repository, and the engine's packages are not
    // even read.
    if (folder.empty()) {
        return;
    }
    // The installed list is taken once, before any import, so the checks below judge the state at
    // this moment.
    const FE::LemcListsHolder packages = FE::GetAllLemcList();
    const std::string repository = JoinPathPair(folder, "repository.xml");
    std::map<std::string, std::string> added;
    std::set<std::string> toDelete;
    if (fs::exists(repository)) {
        xmlSetGenericErrorFunc(nullptr, LogXmlError);
        // No network, no DTD loading, no entity substitution: only the file itself counts.
        const std::unique_ptr<xmlDoc, DocFree> document(
            xmlReadFile(repository.c_str(), nullptr, XML_PARSE_NONET));
        // A file that does not parse gives a null document; added and toDelete then stay empty.
        if (document) {
            added = ReadRepositorySection(document.get(), "AddedSchemas");
            const std::map<std::string, std::string> removed =
                ReadRepositorySection(document.get(), "RemovedSchemas");
            // Example: added {a, b}, removed {c}, installed {a, c} leaves added {b} and toDelete
            // {c}.
            for (const auto& package : *packages) {
                added.erase(package->identifier);
                if (removed.count(package->identifier) != 0) {
                    toDelete.insert(package->identifier);
                }
            }
        }
    }
    for (const auto& [identifier, packageFolder] : added) {
        // An entry without a folder cannot be imported and is skipped.
        if (packageFolder.empty()) {
            continue;
        }
        // A package lies below the repository folder; an absolute folder, ".." or a link would
        // leave it.
        const std::string packagePath = JoinPathPair(folder, packageFolder);
        // The leading '/' is refused before resolution; other folders must resolve inside the
        // repository folder, else they are logged and skipped.
        if (packageFolder.front() == '/' || !Platform::ResolvedPathLiesIn(packagePath, folder)) {
            ProgramLog::Log("Schema repository: folder of " + identifier +
                            " outside the repository skipped: " + packageFolder);
            continue;
        }
        (void)FE::ImportMissionFile(&progress, packagePath, true);
    }
    // The imports and deletes store themselves; no other package's state is written, so what
    // other sessions committed stays.
    for (const std::string& identifier : toDelete) {
        // Deletes run only after every import has been tried.
        FE::DeleteLemc(identifier);
    }
}

} // namespace TealProxy::Templates
