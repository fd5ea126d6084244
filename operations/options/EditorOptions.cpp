#include "operations/options/EditorOptions.h"

#include "WebServer/Common/ProxyError.h"
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/text/CodePage.h"
#include "operations/options/OptionTable.h"
#include "operations/options/RecentFileList.h"
#include "operations/options/VariableNames.h"
#include "proxy/ArgumentParsing.h"
#include "proxy/InstallationChanges.h"
#include "proxy/ProxyContext.h"
#include "proxy/definition/MsgDefValues.h"

#include <optional>

using TealConfig::ConfigKey;
using TealConfig::ConfigKeyExists;
using TealConfig::GetConfigString;
using TealConfig::SetConfigString;
using TextConversion::Utf8ToCodePage;

namespace TealProxy::Operations {

using ProxyFunctions::ParseArgumentsIfValid;
using ProxyFunctions::ProxyContext;

namespace {

constexpr const char* kGroups[] = {"general", "view", "validate", "others"};

// The stored session values that are JSON texts, parsed; the others are left out.
void AddSessionValues(ProxyContext& context, JsonUtil::Value& result)
{
    JsonUtil::Value session = JsonUtil::Value::object();
    for (const auto& [name, text] : context.SessionParameters()) {
        // A text that is not JSON is not answered.
        if (std::optional<JsonUtil::Value> value = ParseArgumentsIfValid(text)) {
            session[name] = std::move(*value);
        }
    }
    if (!context.SessionParameters().empty()) {
        result["session"] = std::move(session);
    }
}

void WriteDefaultValues(const JsonUtil::Value& values)
{
    for (const auto& [name, value] : values.items()) {
        const std::string key = Utf8ToCodePage(name);
        if (value.is_string() && UsableVariableName(key)) {
            SetConfigString(ConfigKey(ConfigKeys::DefaultValues, key), JsonUtil::AsString(value));
        }
    }
}

// Whether the arguments would change a stored value: a default variable or an option. Every user
// of the installation reads them, the Personal ones too, since a server has a single Personal
// folder for all its browsers. Values sent back as they are stored change nothing.
bool ChangesStoredValues(const JsonUtil::Value& args)
{
    for (const char* group : kGroups) {
        if (const auto found = args.find(group); found != args.end() && found->is_object()) {
            for (const OptionRow& row : OptionRows()) {
                if (row.group == std::string_view(group) && OptionWouldChange(row, *found)) {
                    return true;
                }
            }
        }
    }
    if (const auto values = args.find("defaultValues"); values != args.end() && values->is_object()) {
        for (const auto& [name, value] : values->items()) {
            const std::string key = Utf8ToCodePage(name);
            if (value.is_string() && UsableVariableName(key) &&
                (!ConfigKeyExists(ConfigKey(ConfigKeys::DefaultValues, key)) ||
                 GetConfigString(ConfigKey(ConfigKeys::DefaultValues, key), "") !=
                     JsonUtil::AsString(value))) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

std::string GetOptions(ProxyContext& context, const std::string& /*arguments*/)
{
    JsonUtil::Value result = JsonUtil::Value::object();
    for (const char* group : kGroups) {
        result[group] = JsonUtil::Value::object();
    }
    for (const OptionRow& row : OptionRows()) {
        result[row.group][row.name] = ReadOption(row, context);
    }
    JsonUtil::Value& cmdline = result["cmdline"] = JsonUtil::Value::object();
    for (const auto& [name, value] : context.Variables()) {
        cmdline[name] = value;
    }
    AddSessionValues(context, result);
    AddRecentFileList(result);
    JsonUtil::Value& defaults = result["defaultValues"] = JsonUtil::Value::object();
    for (const auto& [name, value] : ConfiguredVariables()) {
        defaults[name] = value;
    }
    return JsonUtil::Write(result);
}

std::string SetOptions(ProxyContext& context, const std::string& arguments)
{
    const std::optional<JsonUtil::Value> parsed = ParseArgumentsIfValid(arguments);
    if (!parsed) {
        return "";
    }
    const JsonUtil::Value& args = *parsed;
    if (!args.is_object()) {
        return "{}";
    }
    // Checked before anything is written: a refused call changes nothing.
    if (!ProxyFunctions::InstallationChangesAllowed() && ChangesStoredValues(args)) {
        ProxyContext::ThrowError(ErrorCode::kFileOperation, "setOptions");
    }
    for (const char* group : kGroups) {
        if (const auto found = args.find(group); found != args.end() && found->is_object()) {
            for (const OptionRow& row : OptionRows()) {
                if (row.group == std::string_view(group)) {
                    WriteOption(row, *found);
                }
            }
        }
    }
    if (const auto session = args.find("session"); session != args.end() && session->is_object()) {
        for (const auto& [name, value] : session->items()) {
            context.SessionParameters()[name] = JsonUtil::AsString(value);
        }
    }
    // Parameter values resolve the default variables of each document opened afterwards.
    if (const auto parameters = args.find("parameters");
        parameters != args.end() && parameters->is_object()) {
        for (const auto& [name, value] : parameters->items()) {
            if (value.is_string()) {
                context.SessionDefaultValues()[Utf8ToCodePage(name)] = value.get<std::string>();
            }
        }
    }
    if (const auto list = args.find("RecentFileList"); list != args.end() && list->is_object()) {
        ReplaceRecentFileList(*list);
    }
    if (const auto values = args.find("defaultValues"); values != args.end() && values->is_object()) {
        WriteDefaultValues(*values);
    }
    return "{}";
}

} // namespace TealProxy::Operations
