/*
 * Reads and replaces the message exchange setup kept in the configuration store under
 * ConfigKeys::MDESystems. Each system key holds GenerateOperations and UpdateOperations keys whose
 * children only name its import and export operations. The parameters of each named operation live
 * under the system's Operations/<name>/Parameters. GetMDESetup walks that tree into JSON.
 * SetMDESetup first reads and checks the whole argument into SystemSetup values, then, under
 * SetupLock, deletes the stored tree and writes it anew.
 */
#include "templates/exchange/MdeSetup.h"

#include "proxy/json/ProxyError.h"
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/config/ConfigLoader.h"
#include "base/lock/FileLock.h"
#include "proxy/InstallationChanges.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/FileText.h"
#include "templates/Arguments.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

using TealConfig::ConfigKey;
using TealConfig::ConfigKeyExists;
using TealConfig::ConfigurationStoreFolders;
using TealConfig::DeleteConfigKey;
using TealConfig::GetConfigIterator;
using TealConfig::SetConfigString;

namespace TealProxy::ProxyFunctions {
namespace {

// Names this unit in the missing-member errors that RequiredString and RequiredObjectArray raise.
constexpr const char* kUnit = "SetMdeSetup";

// The names of the key's children, in store order; none when the key is missing.
std::vector<ConfigKey> Children(const ConfigKey& key)
{
    std::vector<ConfigKey> children;
    if (!ConfigKeyExists(key)) {
        return children;
    }
    // A null iterator is treated like a key without children.
    std::shared_ptr<Forms::ConfigIterator> it = GetConfigIterator(key);
    while (it && it->Next()) {
        children.push_back(it->GetKey());
    }
    return children;
}

// Only the names are needed, to match Operations children against an import or export list.
std::vector<std::string> ChildNames(const ConfigKey& key)
{
    std::vector<std::string> names;
    for (const ConfigKey& child : Children(key)) {
        names.push_back(child.GetName());
    }
    return names;
}

// The output follows the Operations keys, not the list: with listed {"B","A"} and stored A then B,
// A comes first. A listed name without an Operations key is left out, as is an Operations key no
// list names.
JsonUtil::Value Operations(const ConfigKey& system, const std::vector<std::string>& listed)
{
    JsonUtil::Value operations = JsonUtil::Value::array();
    for (const ConfigKey& operation : Children(ConfigKey(system, "Operations"))) {
        const std::string name = operation.GetName();
        if (std::find(listed.begin(), listed.end(), name) == listed.end()) {
            continue;
        }
        JsonUtil::Value parameters = JsonUtil::Value::array();
        for (const ConfigKey& parameter : Children(ConfigKey(operation, "Parameters"))) {
            JsonUtil::Value entry = JsonUtil::Value::object();
            JsonUtil::SetString(entry, "key", parameter.GetName());
            // A parameter without a text value is reported as "".
            JsonUtil::SetString(entry, "value", parameter.GetTextValue().value_or(""));
            parameters.push_back(std::move(entry));
        }
        JsonUtil::Value entry = JsonUtil::Value::object();
        JsonUtil::SetString(entry, "name", name);
        entry["parameters"] = std::move(parameters);
        operations.push_back(std::move(entry));
    }
    return operations;
}

// One checked operation held between reading and writing, its parameters in argument order.
struct OperationSetup
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> parameters;
};

// One checked system; imports go to GenerateOperations, exports to UpdateOperations.
struct SystemSetup
{
    std::string name;
    std::vector<OperationSetup> imports;
    std::vector<OperationSetup> exports;
};

// Whether the store can keep the text: a value may hold tabs and line ends, a name no control
// character at all (nor "/", which would make it a deeper key).
bool Storable(const std::string& text, bool name)
{
    // For example the name "a/b" and the value "x\x01" are refused, while the value "one\ntwo" and
    // bytes of 0x80 and above pass in both kinds.
    return std::none_of(text.begin(), text.end(), [name](char c) {
        const auto byte = static_cast<unsigned char>(c);
        if (name) {
            return byte < 0x20 || byte == 0x7f || c == '/';
        }
        return byte < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
}

// A name that becomes one key path component.
std::string KeyName(const JsonUtil::Value& object, const char* member, int line)
{
    std::string name = JsonUtil::RequiredString(object, member, kUnit, line);
    if (!Storable(name, true)) {
        // The error carries the refused name itself.
        ThrowProxyError(ErrorCode::kBadArgument, name);
    }
    return name;
}

// Every engine of every front end reads and replaces the setup as a whole: one reader or writer at
// a time, across processes, so that two replacements never mix and a reader never sees half of
// one. The lock file lies beside the stored setup, else in the front end's temporary folder.
class SetupLock
{
public:
    explicit SetupLock(const ProxyContext& context) : lock_(LockFile(context))
    {
        // Waits without a practical limit; the lock is a member, so it lives as long as this
        // SetupLock.
        lock_.Lock(std::chrono::microseconds::max());
    }

private:
    static std::string LockFile(const ProxyContext& context)
    {
        const std::vector<std::string> folders = ConfigurationStoreFolders();
        // Only the first configuration store folder is considered.
        if (!folders.empty() && !folders.front().empty()) {
            const std::string file = JoinPathPair(folders.front(), "MdeSetup");
            try {
                (void)Fundus::Util::LockFileName(file);
                return file;
            } catch (const std::system_error&) {
                // A read-only shared folder: the front end's engines still take turns.
            }
        }
        return (context.TempDir() / "MdeSetup").string();
    }

    Fundus::Util::ExclusiveFileLock lock_;
};

std::vector<OperationSetup> ReadOperations(const JsonUtil::Value& list)
{
    std::vector<OperationSetup> operations;
    for (const JsonUtil::Value& element : list) {
        // The name is checked before the empty test, so even an empty-named element must have a
        // string "name".
        OperationSetup operation{KeyName(element, "name", __LINE__), {}};
        if (operation.name.empty()) {
            // An empty-named operation is dropped before its parameters are read, so their members
            // are never checked.
            continue;
        }
        for (const JsonUtil::Value& parameter :
             JsonUtil::RequiredObjectArray(element, "parameters", kUnit, __LINE__)) {
            std::string key = KeyName(parameter, "key", __LINE__);
            std::string value = JsonUtil::RequiredString(parameter, "value", kUnit, __LINE__);
            // The error names the parameter's key, not the refused value.
            if (!Storable(value, false)) {
                ThrowProxyError(ErrorCode::kBadArgument, key);
            }
            operation.parameters.emplace_back(std::move(key), std::move(value));
        }
        operations.push_back(std::move(operation));
    }
    return operations;
}

void WriteOperations(const ConfigKey& system, const char* list, const std::vector<OperationSetup>& operations)
{
    for (const OperationSetup& operation : operations) {
        // The list entry holds an empty string; only its presence marks the operation as an import
        // or an export.
        SetConfigString(ConfigKey(ConfigKey(system, list), operation.name), "");
        // An operation named in both lists shares this one Parameters key, so for an equal key the
        // export's value is written last and stays; a repeated key within one operation keeps its
        // last value too.
        const ConfigKey parameters(ConfigKey(ConfigKey(system, "Operations"), operation.name), "Parameters");
        for (const auto& [key, value] : operation.parameters) {
            SetConfigString(ConfigKey(parameters, key), value);
        }
    }
}

} // namespace

std::string GetMDESetup(ProxyContext& context, const std::string& /*arguments*/)
{
    // Held for the whole walk, so the reply reflects one stored setup.
    const SetupLock lock(context);
    JsonUtil::Value systems = JsonUtil::Value::array();
    for (const ConfigKey& system : Children(ConfigKeys::MDESystems)) {
        JsonUtil::Value entry = JsonUtil::Value::object();
        JsonUtil::SetString(entry, "name", system.GetName());
        entry["import"] = Operations(system, ChildNames(ConfigKey(system, "GenerateOperations")));
        entry["export"] = Operations(system, ChildNames(ConfigKey(system, "UpdateOperations")));
        systems.push_back(std::move(entry));
    }
    JsonUtil::Value result = JsonUtil::Value::object();
    result["systems"] = std::move(systems);
    return JsonUtil::Write(result);
}

std::string SetMDESetup(ProxyContext& context, const std::string& arguments)
{
    // Gives back its own reply when the argument is not a usable object, before the permission
    // check.
    const Templates::ObjectArguments read = Templates::ReadObjectArguments(arguments, "{}");
    if (!read.object) {
        return read.reply;
    }
    const JsonUtil::Value& args = *read.object;
    // Refused before anything is read or locked.
    ProxyFunctions::RequireInstallationChangesAllowed("setMDESetup");
    std::vector<SystemSetup> setup;
    // Everything is read and checked before the lock and the deletion, so any throw up to here
    // leaves the store untouched.
    for (const JsonUtil::Value& element : JsonUtil::RequiredObjectArray(args, "systems", kUnit, __LINE__)) {
        SystemSetup system{KeyName(element, "name", __LINE__), {}, {}};
        if (system.name.empty()) {
            // An empty-named system is dropped with its lists unread and unchecked.
            continue;
        }
        system.imports = ReadOperations(JsonUtil::RequiredObjectArray(element, "import", kUnit, __LINE__));
        system.exports = ReadOperations(JsonUtil::RequiredObjectArray(element, "export", kUnit, __LINE__));
        setup.push_back(std::move(system));
    }

    // Taken only around the delete and rewrite; checking the argument needs no lock.
    const SetupLock lock(context);
    // Systems are rewritten from nothing: one whose lists are both empty writes no key, so it
    // vanishes from the store and from later GetMDESetup replies.
    DeleteConfigKey(ConfigKeys::MDESystems);
    for (const SystemSetup& system : setup) {
        const ConfigKey key(ConfigKeys::MDESystems, system.name);
        WriteOperations(key, "GenerateOperations", system.imports);
        WriteOperations(key, "UpdateOperations", system.exports);
    }
    return "{}";
}

} // namespace TealProxy::ProxyFunctions
