/*
 * Builds the table of editor options once and reads and writes each option through its row. A row
 * gives the option's group, its JSON name, its configuration key, its type and its default, and
 * says whether it is stored negated and whether the browser may write it; a computed row has a
 * function instead of a key. ReadOption turns the stored value into JSON. OptionArgument turns a
 * JSON member into a StoredOption, OptionWouldChange compares that value with the stored one, and
 * StoreOption writes it. A caller uses these three in that order, so every value is checked before
 * anything is stored.
 */
#include "operations/options/OptionTable.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/config/LanguageChoice.h"
#include "proxy/FileAccess.h"
#include "proxy/ProxyContext.h"

using TealConfig::ConfigKey;
using TealConfig::GetConfigBool;
using TealConfig::GetConfigInt;
using TealConfig::GetConfigString;
using TealConfig::GetGuiHelpFolder;
using TealConfig::SelectWebHelpLanguage;
using TealConfig::SetConfigBool;
using TealConfig::SetConfigInt;
using TealConfig::SetConfigString;

namespace TealProxy::Operations {

namespace {

using Type = OptionRow::Type;
using ProxyFunctions::ProxyContext;

// The arguments come in the order writable, then inverted, but the row's fields are inverted, then
// writable; the return puts each one in its field.
OptionRow Personal(const char* group, const ConfigKey& key, const char* name, Type type, int defaultValue,
                   bool writable = true, bool inverted = false)
{
    return {group, name, key, type, defaultValue, inverted, writable, nullptr};
}

// The JSON name also serves as the key's child name under WebGuiRoot. These rows are never
// inverted.
OptionRow WebGui(const char* name, Type type, int defaultValue, bool writable = true)
{
    return {"others", name,   ConfigKey(ConfigKeys::WebGuiRoot, name), type, defaultValue, false,
            writable, nullptr};
}

// With no key and writable false, OptionArgument gives nothing for a computed row, so setOptions
// never writes it.
OptionRow Computed(const char* name, std::function<JsonUtil::Value(const ProxyContext&)> compute)
{
    return {"others", name, std::nullopt, Type::Text, 0, false, false, std::move(compute)};
}

std::vector<OptionRow> BuildRows()
{
    using namespace ConfigKeys;
    // kReadOnly is passed as the writable argument, and kInverted as the inverted one.
    constexpr bool kReadOnly = false;
    constexpr bool kInverted = true;
    return {
        Personal("general", HelpFollow, "HelpFollow", Type::Bool, kHelpFollow),
        Personal("general", BestTemplate, "BestTemplate", Type::Bool, kBestTemplate),
        Personal("general", SimplifiedLayout, "SimplifiedLayout", Type::Bool, kSimplifiedLayout),
        Personal("general", FieldNewAlt, "FieldNewAlt", Type::Int, kFieldNewAlt),
        Personal("general", VerifyCharacters, "VerifyChars", Type::Bool, kVerifyCharacters, true, kInverted),
        // Stored true by default here; other readers of SetNames pass their own default.
        Personal("view", SetNames, "SetNames", Type::Bool, true, true, kInverted),
        Personal("view", ConvertCaptions, "ConvertCaptions", Type::Bool, true),
        Personal("view", CompressFieldNames, "CompressFieldNames", Type::Bool, kCompressFieldNames),
        Personal("view", ShowItems, "ShowItems", Type::Int, kShowItems),
        Personal("validate", AutoValidate, "AutoValidate", Type::Bool, kAutoValidate),
        Personal("validate", AutoValidateField, "AutoValidateField", Type::Bool, kAutoValidateField),
        Personal("validate", MultiErrors, "MultipleErrors", Type::Bool, kMultiErrors),
        Personal("validate", EmptyMandatory, "Mandatory", Type::Bool, kEmptyMandatory),
        Personal("others", ShowStartupDialog, "ShowStartupDialog", Type::Bool, kShowStartupDialog),
        Personal("others", DisableKeyboardShortcuts, "DisableKeyboardShortcuts", Type::Bool,
                 kDisableKeyboardShortcuts),
        Personal("others", RadioButtonsCount, "RadioButtonsCount", Type::Int, kRadioButtonsCount, kReadOnly),
        Personal("others", ShowLegalValueNotAvailable, "ShowLegalValueNotAvailable", Type::Bool,
                 kShowLegalValueNotAvailable, kReadOnly),
        Personal("others", DefaultFieldWidthLimitMax, "DefaultFieldWidthLimitMax", Type::Int,
                 kDefaultFieldWidthLimitMax, kReadOnly),
        Personal("others", DefaultFieldWidthLimitMin, "DefaultFieldWidthLimitMin", Type::Int,
                 kDefaultFieldWidthLimitMin, kReadOnly),
        Personal("others", Max69CharacterLines, "Max69CharacterLines", Type::Bool, kMax69CharacterLines),
        Personal("others", OpenInReadMode, "OpenInReadMode", Type::Bool, kOpenInReadMode, kReadOnly),
        // A server's browsers learn none of its paths: they name stylesheets relative to this folder.
        Computed("TealDir",
                 [](const ProxyContext&) {
                     // Under limited file access the browser is answered an empty folder.
                     return ProxyFunctions::LimitedFileAccess() ? std::string()
                                                                : ProxyContext::GetEditorDataFolder();
                 }),
        Computed("HelpName",
                 [](const ProxyContext& context) {
                     // Chooses a help name from the session's help language and the installed help
                     // folder.
                     return SelectWebHelpLanguage(context.HelpLanguage(), GetGuiHelpFolder());
                 }),
        WebGui("MdeLatestExportSystem", Type::Text, 0),
        WebGui("MdeLatestExportOperator", Type::Text, 0),
        WebGui("MdeLatestImportSystem", Type::Text, 0),
        WebGui("MdeLatestImportOperator", Type::Text, 0),
        WebGui("ToolbarVisible", Type::Bool, true),
        WebGui("StatusbarVisible", Type::Bool, true),
        WebGui("LoadAndSaveDisabled", Type::Bool, false, kReadOnly),
        WebGui("TOCWidth", Type::Int, -1),
        // The installation-wide setting is the default of the browser's own one.
        Computed("UseCentralFileStore",
                 [](const ProxyContext&) {
                     // The installation-wide value is read first and serves as the default of the
                     // browser's own key. When that key is absent, the browser sees the
                     // installation's setting.
                     const bool installation = GetConfigBool(UseCentralFileStore, kUseCentralFileStore);
                     return GetConfigBool(ConfigKey(WebGuiRoot, "UseCentralFileStore"), installation);
                 }),
    };
}

} // namespace

const std::vector<OptionRow>& OptionRows()
{
    // A function-local static is built on the first call and constructed once even when threads
    // race. Since the vector is const, pointers to its rows stay valid for the life of the
    // program.
    static const std::vector<OptionRow> rows = BuildRows();
    return rows;
}

JsonUtil::Value ReadOption(const OptionRow& row, const ProxyContext& context)
{
    // A computed row never reaches its key, which is empty for such rows.
    if (row.compute) {
        return row.compute(context);
    }
    switch (row.type) {
    case Type::Bool:
        // For SetNames, a missing key reads as the default true, and inversion then answers false.
        // A stored false answers true.
        return GetConfigBool(*row.key, row.defaultValue != 0) != row.inverted;
    case Type::Int:
        return GetConfigInt(*row.key, row.defaultValue);
    case Type::Text:
        return GetConfigString(*row.key, std::string());
    }
    // Only a Type outside the three cases gets here, and it answers JSON null.
    return nullptr;
}

std::optional<StoredOption> OptionArgument(const OptionRow& row, const JsonUtil::Value& group)
{
    // An absent member gives nothing, so a group that leaves out an option leaves its stored value
    // alone.
    if (!row.writable || !row.key || !JsonUtil::HasMember(group, row.name)) {
        return std::nullopt;
    }
    switch (row.type) {
    case Type::Bool:
        // The JSON value is negated on the way in, just as ReadOption negates it on the way out.
        // For VerifyChars, JSON true is stored as false.
        return JsonUtil::GetBool(group, row.name, false) != row.inverted;
    case Type::Int:
        return JsonUtil::GetInt(group, row.name, 0);
    case Type::Text:
        return JsonUtil::GetString(group, row.name, std::string());
    }
    return std::nullopt;
}

void StoreOption(const OptionRow& row, const StoredOption& value)
{
    // The choice of write is made from the variant's alternative, not from the row's type.
    if (const bool* flag = std::get_if<bool>(&value)) {
        SetConfigBool(*row.key, *flag);
    } else if (const int* number = std::get_if<int>(&value)) {
        SetConfigInt(*row.key, *number);
    } else {
        SetConfigString(*row.key, std::get<std::string>(value));
    }
}

bool OptionWouldChange(const OptionRow& row, const StoredOption& value)
{
    // std::get throws std::bad_variant_access when the value's alternative does not match the
    // row's type. This is why the value must come from OptionArgument for this same row.
    switch (row.type) {
    case Type::Bool:
        // The comparison is against the stored value read with its default. Sending the default
        // for a key that is missing therefore counts as no change.
        return std::get<bool>(value) != GetConfigBool(*row.key, row.defaultValue != 0);
    case Type::Int:
        return std::get<int>(value) != GetConfigInt(*row.key, row.defaultValue);
    case Type::Text:
        return std::get<std::string>(value) != GetConfigString(*row.key, std::string());
    }
    return false;
}

} // namespace TealProxy::Operations
