// getFieldProperties and setFieldProperties: the custom properties of one field position of a set
// and of its sub-fields, kept in the template record of the document (saved with the template),
// and the field's entry of the document's default-variable map.
#include "operations/edit/EditArguments.h"
#include "operations/field/FieldArguments.h"
#include "operations/field/FieldEdits.h"
#include "proxy/document/ProxyDocument.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TealProxy::Operations {

namespace {

using Forms::Engine::MtfIndexedTextList;
using Forms::Engine::MtfSetSettings;
using Forms::Engine::MtfTemplate;

// Each entry becomes an object with an index member and a text member named by textName; a null
// list gives an empty array, so the reply still carries the member.
JsonUtil::Value IndexedTexts(const MtfIndexedTextList* list, const char* textName)
{
    JsonUtil::Value array = JsonUtil::Value::array();
    if (list) {
        for (const auto& item : *list) {
            JsonUtil::Value entry = JsonUtil::Value::object();
            JsonUtil::SetInt(entry, "index", item.index);
            JsonUtil::SetString(entry, textName, item.text);
            array.push_back(std::move(entry));
        }
    }
    return array;
}

// The reverse of IndexedTexts: every element becomes one entry, with -1 when index is missing and
// an empty text when the text member is missing, and a non-array gives an empty list.
MtfIndexedTextList ReadIndexedTexts(const JsonUtil::Value& array, const char* textName)
{
    MtfIndexedTextList list;
    if (array.is_array()) {
        for (const JsonUtil::Value& element : array) {
            list.push_back(
                {JsonUtil::GetInt(element, "index", -1), JsonUtil::GetString(element, textName, "")});
        }
    }
    return list;
}

// The default-value members of one alternative: from the template, else (for the field itself)
// from the document's default-variable map.
void AddDefaultMembers(ProxyDocument& document, const MtfTemplate* settings, int setNumber, int position,
                       int alternative, int component, JsonUtil::Value& object)
{
    // With no template record there is no template value and locked is false, so only the
    // definition default can apply.
    const char* value = settings ? settings->GetDefaultValue(setNumber, alternative, component) : nullptr;
    const bool locked = settings && settings->GetDefaultValueLocked(setNumber, alternative, component);
    std::string variable;
    // A template default takes precedence over the definition default.
    if (value) {
        JsonUtil::SetString(object, "DefaultValue", value);
        const bool isVariable = settings->GetDefaultIsVariable(setNumber, alternative, component);
        JsonUtil::SetBool(object, "DefaultIsVariable", isVariable);
        // For a variable, DefaultValue keeps the variable's name and operValue carries its
        // resolved text.
        if (isVariable) {
            JsonUtil::SetString(object, "operValue", document.ResolveVariable(value));
        }
    } else if (document.GetDefinitionDefault(setNumber, position, alternative, component, variable)) {
        JsonUtil::SetString(object, "DefaultValue", variable);
        JsonUtil::SetBool(object, "DefaultIsVariable", true);
        JsonUtil::SetString(object, "operValue", document.ResolveVariable(variable));
    } else {
        // With no default from either source, none of the default members is added, not even
        // DefaultValueLocked.
        return;
    }
    // Locked is read from the template even when the value came from the definition default.
    JsonUtil::SetBool(object, "DefaultValueLocked", locked);
}

// Default-variable names in the order GetDefaultVariables gives them.
JsonUtil::Value VariableNames(const ProxyDocument& document)
{
    JsonUtil::Value names = JsonUtil::Value::array();
    for (const std::string& name : document.GetDefaultVariables()) {
        names.push_back(name);
    }
    return names;
}

} // namespace

// Field-wide properties are keyed by set and position, and each requested alternative gets one
// object keyed by set, alternative and component; without a template record every member takes its
// false, zero or empty value instead of being left out.
std::string GetFieldProperties(ProxyContext& context, const std::string& arguments)
{
    std::optional<EditCall> call = StartEdit(context, arguments);
    if (!call) {
        return "";
    }
    ProxyDocument& document = call->document;
    const JsonUtil::Value& args = call->arguments;
    constexpr const char* kUnit = "GetFieldProperties";
    const int set = RequiredInt(args, "prodNo", kUnit, __LINE__);
    const int position = RequiredInt(args, "fieldPos", kUnit, __LINE__);
    const int component = RequiredInt(args, "compNo", kUnit, __LINE__);
    // fieldNo is the list of alternative numbers to report; a non-array gives an empty
    // Alternatives list.
    const JsonUtil::Value& alternatives = JsonUtil::GetMemberConst(args, "fieldNo", kUnit, __LINE__);

    const MtfTemplate* settings = document.GetTemplateSettings();
    JsonUtil::Value reply = JsonUtil::Value::object();
    JsonUtil::SetBool(reply, "HideField", settings && settings->IsFieldHidden(set, position));
    reply["HiddenAlternatives"] =
        IntArray(settings ? settings->GetHiddenAlternatives(set, position).get() : nullptr);
    reply["CustomAlternativeNames"] =
        IndexedTexts(settings ? settings->GetCustomAlternativeNames(set, position) : nullptr, "name");
    JsonUtil::SetInt(reply, "DefaultAlternative",
                     settings ? settings->GetDefaultAlternative(set, position) : 0);
    JsonUtil::Value& list = JsonUtil::AddNode(reply, "Alternatives", JsonUtil::NodeKind::Array);
    if (alternatives.is_array()) {
        for (const JsonUtil::Value& number : alternatives) {
            // A non-numeric entry is asked about as alternative 0 and still gets an object, so
            // Alternatives matches fieldNo entry for entry.
            const int alternative = number.is_number() ? number.get<int>() : 0;
            JsonUtil::Value object = JsonUtil::Value::object();
            JsonUtil::SetBool(object, "ReuseLastValue",
                              settings && settings->GetReuseLastValue(set, alternative, component));
            object["FavoriteValues"] =
                IntArray(settings ? settings->GetFavoriteValues(set, alternative, component).get() : nullptr);
            object["HiddenValues"] =
                IntArray(settings ? settings->GetHiddenValues(set, alternative, component).get() : nullptr);
            object["LegalValueDesc"] = IndexedTexts(
                settings ? settings->GetLegalValueDescriptions(set, alternative, component) : nullptr,
                "description");
            AddDefaultMembers(document, settings, set, position, alternative, component, object);
            list.push_back(std::move(object));
        }
    }
    // Variables lists every default-variable name of the document, whichever field is asked about.
    reply["Variables"] = VariableNames(document);
    return JsonUtil::Write(reply);
}

// Parses the arguments itself instead of calling StartEdit, and needs a current document with a
// mutable template record; without one it answers {} and changes nothing. No undo record is pushed
// for these changes.
std::string SetFieldProperties(ProxyContext& context, const std::string& arguments)
{
    const std::optional<JsonUtil::Value> args = ParseArgumentsIfValid(arguments);
    if (!args) {
        return "";
    }
    ProxyDocument* document = context.CurrentDocument().get();
    MtfTemplate* settings = document ? document->MutableTemplateSettings() : nullptr;
    // Arguments that are valid JSON but not an object also answer {}.
    if (!settings || !args->is_object()) {
        return "{}";
    }
    constexpr const char* kUnit = "SetFieldProperties";
    const int set = RequiredInt(*args, "prodNo", kUnit, __LINE__);
    const int position = RequiredInt(*args, "fieldPos", kUnit, __LINE__);
    const int component = RequiredInt(*args, "compNo", kUnit, __LINE__);
    // All four numbers are required, even when the properties given use only some of them.
    const int alternative = RequiredInt(*args, "altNo", kUnit, __LINE__);
    const auto has = [&](const char* name) { return JsonUtil::HasMember(*args, name); };

    // Every property is read, and its texts held to the character rule, before any is taken: a
    // refused one leaves the template as it was.
    std::vector<std::function<void(MtfSetSettings&)>> changes;
    // Each lambda captures its values by copy, so a queued change does not read args when it runs
    // later.
    if (has("HideSubfield")) {
        const bool hide = JsonUtil::GetBool(*args, "HideSubfield", false);
        changes.emplace_back([=](MtfSetSettings& r) { r.SetHideSubfield(alternative, component, hide); });
    }
    if (has("HideField")) {
        const bool hide = JsonUtil::GetBool(*args, "HideField", false);
        // Field-wide properties take only the position; sub-field properties take the alternative
        // and the component.
        changes.emplace_back([=](MtfSetSettings& r) { r.SetHideField(position, hide); });
    }
    if (has("FieldCustomName")) {
        std::string name = JsonUtil::GetString(*args, "FieldCustomName", "");
        changes.emplace_back([=](MtfSetSettings& r) { r.SetFieldCustomName(position, name); });
    }
    if (has("SubfieldCustomName")) {
        std::string name = JsonUtil::GetString(*args, "SubfieldCustomName", "");
        changes.emplace_back(
            [=](MtfSetSettings& r) { r.SetSubfieldCustomName(alternative, component, name); });
    }
    if (has("CustomHelpText")) {
        // An empty CustomHelpText queues nothing, so this call cannot clear an existing help text.
        if (std::string text = JsonUtil::GetString(*args, "CustomHelpText", ""); !text.empty()) {
            changes.emplace_back([=](MtfSetSettings& r) { r.SetCustomHelpText(position, text); });
        }
    }
    if (has("HiddenAlternatives")) {
        // The list is held in a shared_ptr because std::function needs a copyable lambda; when no
        // positive numbers are given, null is passed on.
        std::shared_ptr<int[]> hidden = PositiveIntList((*args)["HiddenAlternatives"]);
        changes.emplace_back([=](MtfSetSettings& r) { r.SetHiddenAlternatives(position, hidden.get()); });
    }
    if (has("CustomAlternativeNames")) {
        MtfIndexedTextList names = ReadIndexedTexts((*args)["CustomAlternativeNames"], "name");
        changes.emplace_back([=](MtfSetSettings& r) { r.SetCustomAlternativeNames(position, names); });
    }
    if (has("DefaultAlternative")) {
        const int chosen = JsonUtil::GetInt(*args, "DefaultAlternative", 0);
        changes.emplace_back([=](MtfSetSettings& r) { r.SetDefaultAlternative(position, chosen); });
    }
    if (has("LegalValues")) {
        // A LegalValues object with neither HiddenValues nor LegalValueDesc queues nothing.
        const JsonUtil::Value& legal = (*args)["LegalValues"];
        if (JsonUtil::HasMember(legal, "HiddenValues")) {
            std::shared_ptr<int[]> hidden = PositiveIntList(legal["HiddenValues"]);
            changes.emplace_back(
                [=](MtfSetSettings& r) { r.SetHiddenValues(alternative, component, hidden.get()); });
        }
        if (JsonUtil::HasMember(legal, "LegalValueDesc")) {
            MtfIndexedTextList descriptions = ReadIndexedTexts(legal["LegalValueDesc"], "description");
            changes.emplace_back([=](MtfSetSettings& r) {
                r.SetLegalValueDescriptions(alternative, component, descriptions);
            });
        }
    }
    if (has("DefaultValue")) {
        const JsonUtil::Value& defaultValue = (*args)["DefaultValue"];
        (void)JsonUtil::GetMemberConst(defaultValue, "IsVariable", kUnit, __LINE__, "DefaultValue");
        std::string value = JsonUtil::GetString(defaultValue, "Value", "");
        const bool isVariable = JsonUtil::GetBool(defaultValue, "IsVariable", false);
        changes.emplace_back([=](MtfSetSettings& r) {
            // Clearing the field's own default (component 0) also drops the definition default for
            // that set, position and alternative; otherwise AddDefaultMembers would still report
            // that default.
            if (value.empty() && component == 0) {
                document->DropDefinitionDefault(set, position, alternative, false);
            }
            r.SetDefaultValue(alternative, component, value, isVariable);
        });
    }
    // GetOrAddSetSettings runs even when no property was given, so a call with only the four
    // numbers can still add a record for the set; the changes then run in the order they were
    // queued.
    MtfSetSettings& record = settings->GetOrAddSetSettings(set);
    for (const auto& change : changes) {
        change(record);
    }
    return "{}";
}

} // namespace TealProxy::Operations
