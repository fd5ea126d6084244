/*
 * Builds the table of operation names the browser may call, each bound to a shared handler slot,
 * along with the start-up steps that fill and check it. The constructor gives every listed name an
 * empty slot, then points each alias at its target's slot, so one Set fills both names. Libraries
 * register group functions with AddOperationGroup, and ApplyOperationGroups runs them against a
 * table. RequireEveryHandler rejects a table where any listed name still has no handler. Only the
 * group list is under a mutex.
 */
#include "proxy/OperationTable.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace TealProxy::ProxyFunctions {

namespace {

// Aliases: the second name runs the handler of the first.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"getMessageIdentification", "GetMessageIdentification"},
    {"resetUndoStack", "ResetUndoStack"},
    {"updateSchemas", "UpdateSchemas"},
};

// Operations whose argument is a text of its own: the restart state kept whole, a help page's name.
constexpr std::string_view kTextArgumentOperations[] = {"saveState", "getHelpFile",
                                                        "getHelpPlaceholderMessage"};

std::mutex groupsMutex;
std::vector<OperationGroup>& Groups()
{
    // A function-local static, built on first use by whichever caller comes first.
    static std::vector<OperationGroup> groups;
    return groups;
}

} // namespace

const std::vector<std::string_view>& ListedOperationNames()
{
    // Missing names are reported in this order, and both spellings of each alias are listed so
    // that each can be found.
    static const std::vector<std::string_view> names = {
        "addDefaultVariable",
        "applySchemaChanges",
        "applyTemplate",
        "applyXsl",
        "beginCompoundOperation",
        "canDownloadMessage",
        "canLoadContents",
        "changeAlternative",
        "changeFieldValue",
        "cleanUpCustomMode",
        "collapseCompositeField",
        "commitSchemas",
        "commitUserTemplates",
        "convert",
        "copyElement",
        "createMessage",
        "deleteElement",
        "deleteElements",
        "deleteUserTemplate",
        "doesFileExist",
        "endCompoundOperation",
        "executeMDEExport",
        "executeMDEImport",
        "expandCompositeField",
        "expandPath",
        "exportUserTemplate",
        "exportConfigPackage",
        "generatePdf",
        "getAllSchemas",
        "getCustomModeView",
        "getFieldDefaults",
        "getFieldProperties",
        "getFieldValue",
        "getSectionProperties",
        "getHelpPath",
        "getHelpFile",
        "getHelpPlaceholderMessage",
        "getMatchingTemplates",
        "getMDESetup",
        "getMessageAsText",
        "getMessageByKey",
        "getMessageKey",
        "GetMessageIdentification",
        "getMessageIdentification",
        "getMessageTree",
        "getOptions",
        "getReadModeMessage",
        "getSchemaTemplates",
        "getTemplateMetaData",
        "getUserTemplates",
        "getValidAlternatives",
        "hasMissingNoDataMarkers",
        "identify",
        "importSchema",
        "importConfigPackage",
        "importUserTemplate",
        "insertElement",
        "insertElements",
        "isBinaryType",
        "listFiles",
        "listFolders",
        "loadContents",
        "loadMessage",
        "loadMessageFromFile",
        "locateFormattedMessage",
        "lookupFolder",
        "redo",
        "reparseMessage",
        "replaceAll",
        "ResetUndoStack",
        "resetUndoStack",
        "revertChangesMadeDuringParsing",
        "rollbackUserTemplates",
        "saveAsUserTemplate",
        "saveState",
        "searchInTree",
        "setFieldProperties",
        "setFieldValue",
        "setSectionProperties",
        "setMessageProperties",
        "setMDESetup",
        "setMTFMessage",
        "setOptions",
        "undo",
        "UpdateSchemas",
        "updateSchemas",
        "updateUserTemplate",
        "validateField",
        "validateMessage",
        "validateSection",
        "validateReadMode",
        "writeMessageToFile",
        "getDisplaySectionName",
    };
    return names;
}

bool TakesJsonArguments(std::string_view name)
{
    // Any other name, unlisted ones included, counts as taking JSON, so "saveState" gives false
    // and "undo" gives true.
    return std::find(std::begin(kTextArgumentOperations), std::end(kTextArgumentOperations), name) ==
           std::end(kTextArgumentOperations);
}

OperationTable::OperationTable()
{
    for (std::string_view name : ListedOperationNames()) {
        entries_.emplace(std::string(name), std::make_shared<Handler>());
    }
    for (const auto& [name, alias] : kAliases) {
        // Overwrites the alias's own slot with its target's shared pointer; the target's find
        // result is dereferenced directly, so each target must be a listed name, as all three are.
        entries_[std::string(alias)] = entries_.find(name)->second;
    }
}

void OperationTable::Set(const std::string& name, Handler handler)
{
    // Assigning through the shared pointer, rather than replacing it, keeps an alias and its
    // target bound to one handler.
    const auto it = entries_.find(name);
    if (it == entries_.end()) {
        throw std::logic_error("not an operation name: " + name);
    }
    *it->second = std::move(handler);
}

const Handler* OperationTable::Find(const std::string& name) const
{
    const auto it = entries_.find(name);
    return it == entries_.end() || !*it->second ? nullptr : it->second.get();
}

std::vector<std::string> OperationTable::WithoutHandler() const
{
    std::vector<std::string> names;
    for (std::string_view name : ListedOperationNames()) {
        // Because this goes through Find, an alias counts as handled once its target is set.
        if (Find(std::string(name)) == nullptr) {
            names.emplace_back(name);
        }
    }
    return names;
}

void RequireEveryHandler(const OperationTable& table)
{
    const std::vector<std::string> missing = table.WithoutHandler();
    if (missing.empty()) {
        return;
    }
    std::string text = "no handler for the operation";
    // With "redo" and "undo" missing, the text reads "no handler for the operations redo, undo:
    // the engine does not start"; a single name drops the s.
    text += missing.size() == 1 ? " " : "s ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        text += (i == 0 ? "" : ", ") + missing[i];
    }
    throw std::runtime_error(text + ": the engine does not start");
}

void AddOperationGroup(OperationGroup group)
{
    const std::lock_guard lock(groupsMutex);
    Groups().push_back(group);
}

void ApplyOperationGroups(OperationTable& table)
{
    // The list is copied under the lock and run outside it, so a group that calls
    // AddOperationGroup does not deadlock on the non-recursive mutex.
    std::vector<OperationGroup> groups;
    {
        const std::lock_guard lock(groupsMutex);
        groups = Groups();
    }
    // Groups run in the order they were added, and a later group's Set for a name replaces an
    // earlier group's handler.
    for (OperationGroup group : groups) {
        group(table);
    }
}

} // namespace TealProxy::ProxyFunctions
