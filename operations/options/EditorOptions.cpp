#include "operations/options/EditorOptions.h"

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
#include "proxy/json/ProxyError.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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
        try {
            session[name] = JsonUtil::Parse(text);
        } catch (const std::invalid_argument&) {
            // A stored text that is not JSON is left out of the answer.
        }
    }
    if (!context.SessionParameters().empty()) {
        result["session"] = std::move(session);
    }
}

// Everything one setOptions call writes, read and checked in full before the first write, so a
// refused call changes nothing.
struct OptionChanges
{
    std::vector<std::pair<const OptionRow*, StoredOption>> options;
    std::vector<std::pair<std::string, std::string>> session;
    std::vector<std::pair<std::string, std::string>> parameters;
    std::optional<RecentFiles> recentFiles;
    std::vector<std::pair<std::string, std::string>> defaultValues;
};

OptionChanges ReadChanges(const JsonUtil::Value& args)
{
    OptionChanges changes;
    for (const char* group : kGroups) {
        if (const auto found = args.find(group); found != args.end() && found->is_object()) {
            for (const OptionRow& row : OptionRows()) {
                if (row.group != std::string_view(group)) {
                    continue;
                }
                if (std::optional<StoredOption> value = OptionArgument(row, *found)) {
                    changes.options.emplace_back(&row, std::move(*value));
                }
            }
        }
    }
    if (const auto session = args.find("session"); session != args.end() && session->is_object()) {
        for (const auto& [name, value] : session->items()) {
            changes.session.emplace_back(name, JsonUtil::AsString(value));
        }
    }
    // Parameter values resolve the default variables of each document opened afterwards.
    if (const auto parameters = args.find("parameters");
        parameters != args.end() && parameters->is_object()) {
        for (const auto& [name, value] : parameters->items()) {
            if (value.is_string()) {
                // A value that stands in fields of the documents is held to their character rule.
                JsonUtil::RequireTextCharacters(value.get_ref<const std::string&>(), "parameters." + name);
                changes.parameters.emplace_back(Utf8ToCodePage(name), value.get<std::string>());
            }
        }
    }
    if (const auto list = args.find("RecentFileList"); list != args.end() && list->is_object()) {
        changes.recentFiles = ReadRecentFileList(*list);
    }
    if (const auto values = args.find("defaultValues"); values != args.end() && values->is_object()) {
        for (const auto& [name, value] : values->items()) {
            std::string key = Utf8ToCodePage(name);
            if (value.is_string() && UsableVariableName(key)) {
                changes.defaultValues.emplace_back(std::move(key),
                                                   JsonUtil::TextArgument(value, "defaultValues." + name));
            }
        }
    }
    return changes;
}

// Whether the changes would change a stored value: a default variable or an option. Every user of
// the installation reads them, the Personal ones too, since a server has a single Personal folder
// for all its browsers. Values sent back as they are stored change nothing. The changes judged are
// the ones that will be written, so nothing is stored that this check did not see.
bool ChangesStoredValues(const OptionChanges& changes)
{
    for (const auto& [row, value] : changes.options) {
        if (OptionWouldChange(*row, value)) {
            return true;
        }
    }
    for (const auto& [key, value] : changes.defaultValues) {
        if (!ConfigKeyExists(ConfigKey(ConfigKeys::DefaultValues, key)) ||
            GetConfigString(ConfigKey(ConfigKeys::DefaultValues, key), "") != value) {
            return true;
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
    const OptionChanges changes = ReadChanges(args);
    if (!ProxyFunctions::InstallationChangesAllowed() && ChangesStoredValues(changes)) {
        ProxyContext::ThrowError(ErrorCode::kFileOperation, "setOptions");
    }
    for (const auto& [row, value] : changes.options) {
        StoreOption(*row, value);
    }
    for (const auto& [name, value] : changes.session) {
        context.SessionParameters()[name] = value;
    }
    for (const auto& [name, value] : changes.parameters) {
        context.SessionDefaultValues()[name] = value;
    }
    if (changes.recentFiles) {
        ReplaceRecentFileList(*changes.recentFiles);
    }
    for (const auto& [key, value] : changes.defaultValues) {
        SetConfigString(ConfigKey(ConfigKeys::DefaultValues, key), value);
    }
    return "{}";
}

} // namespace TealProxy::Operations
