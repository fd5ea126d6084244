#include "templates/exchange/MdeSetup.h"

#include "WebServer/Common/ProxyError.h"
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "proxy/FileAccess.h"
#include "proxy/ProxyContext.h"
#include "templates/Arguments.h"

#include <algorithm>
#include <vector>

namespace TealProxy::ProxyFunctions {
namespace {

constexpr const char* kUnit = "SetMdeSetup";

// The names of the key's children, in store order; none when the key is missing.
std::vector<ConfigKey> Children(const ConfigKey& key)
{
    std::vector<ConfigKey> children;
    if (!ConfigKeyExists(key)) {
        return children;
    }
    std::shared_ptr<Forms::ConfigIterator> it = GetConfigIterator(key);
    while (it && it->Next()) {
        children.push_back(it->GetKey());
    }
    return children;
}

std::vector<std::string> ChildNames(const ConfigKey& key)
{
    std::vector<std::string> names;
    for (const ConfigKey& child : Children(key)) {
        names.push_back(child.GetName());
    }
    return names;
}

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

struct OperationSetup
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> parameters;
};

struct SystemSetup
{
    std::string name;
    std::vector<OperationSetup> imports;
    std::vector<OperationSetup> exports;
};

// A name that becomes one key path component.
std::string KeyName(const JsonUtil::Value& object, const char* member, int line)
{
    std::string name = JsonUtil::AsString(JsonUtil::GetMemberConst(object, member, kUnit, line));
    if (name.find('/') != std::string::npos) {
        ThrowProxyError(ErrorCode::kBadArgument, name);
    }
    return name;
}

std::vector<OperationSetup> ReadOperations(const JsonUtil::Value& list)
{
    std::vector<OperationSetup> operations;
    if (!list.is_array()) {
        return operations;
    }
    for (const JsonUtil::Value& element : list) {
        OperationSetup operation{KeyName(element, "name", __LINE__), {}};
        if (operation.name.empty()) {
            continue;
        }
        const JsonUtil::Value& parameters = JsonUtil::GetMemberConst(element, "parameters", kUnit, __LINE__);
        if (parameters.is_array()) {
            for (const JsonUtil::Value& parameter : parameters) {
                std::string key = KeyName(parameter, "key", __LINE__);
                std::string value =
                    JsonUtil::AsString(JsonUtil::GetMemberConst(parameter, "value", kUnit, __LINE__));
                operation.parameters.emplace_back(std::move(key), std::move(value));
            }
        }
        operations.push_back(std::move(operation));
    }
    return operations;
}

void WriteOperations(const ConfigKey& system, const char* list, const std::vector<OperationSetup>& operations)
{
    for (const OperationSetup& operation : operations) {
        SetConfigString(ConfigKey(ConfigKey(system, list), operation.name), "");
        const ConfigKey parameters(ConfigKey(ConfigKey(system, "Operations"), operation.name), "Parameters");
        for (const auto& [key, value] : operation.parameters) {
            SetConfigString(ConfigKey(parameters, key), value);
        }
    }
}

} // namespace

std::string GetMDESetup(ProxyContext& /*context*/, const std::string& /*arguments*/)
{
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

std::string SetMDESetup(ProxyContext& /*context*/, const std::string& arguments)
{
    const Templates::ObjectArguments read = Templates::ReadObjectArguments(arguments, "{}");
    if (!read.object) {
        return read.reply;
    }
    const JsonUtil::Value& args = *read.object;
    if (LimitedFileAccess()) {
        ThrowProxyError(ErrorCode::kFileOperation, "setMDESetup");
    }
    std::vector<SystemSetup> setup;
    const JsonUtil::Value& systems = JsonUtil::GetMemberConst(args, "systems", kUnit, __LINE__);
    if (systems.is_array()) {
        for (const JsonUtil::Value& element : systems) {
            SystemSetup system{KeyName(element, "name", __LINE__), {}, {}};
            if (system.name.empty()) {
                continue;
            }
            system.imports = ReadOperations(JsonUtil::GetMemberConst(element, "import", kUnit, __LINE__));
            system.exports = ReadOperations(JsonUtil::GetMemberConst(element, "export", kUnit, __LINE__));
            setup.push_back(std::move(system));
        }
    }

    DeleteConfigKey(ConfigKeys::MDESystems);
    for (const SystemSetup& system : setup) {
        const ConfigKey key(ConfigKeys::MDESystems, system.name);
        WriteOperations(key, "GenerateOperations", system.imports);
        WriteOperations(key, "UpdateOperations", system.exports);
    }
    return "{}";
}

} // namespace TealProxy::ProxyFunctions
