// getSectionProperties, setSectionProperties and setMessageProperties: the hide flag and custom
// name of a section, and the template's display names, kept in the document's template records.
#include "operations/edit/EditArguments.h"
#include "operations/field/FieldEdits.h"
#include "proxy/document/ProxyDocument.h"

namespace TealProxy::Operations {

// The reply holds "HideSet", which is false when the document has no template settings or the set
// is not hidden, and "Operators", which lists the document's default variables in order.
std::string GetSectionProperties(ProxyContext& context, const std::string& arguments)
{
    std::optional<EditCall> call = StartEdit(context, arguments);
    if (!call) {
        return "";
    }
    ProxyDocument& document = call->document;
    const JsonUtil::Value& args = call->arguments;
    // prodNo names the set whose hide flag is read. The Operators list does not depend on it.
    const int set = RequiredInt(args, "prodNo", "GetSectionProperties", __LINE__);
    const Forms::Engine::MtfTemplate* settings = document.GetTemplateSettings();
    JsonUtil::Value reply = JsonUtil::Value::object();
    JsonUtil::SetBool(reply, "HideSet", settings && settings->IsSetHidden(set));
    JsonUtil::Value& names = JsonUtil::AddNode(reply, "Operators", JsonUtil::NodeKind::Array);
    for (const std::string& name : document.GetDefaultVariables()) {
        names.push_back(name);
    }
    return JsonUtil::Write(reply);
}

// Bad argument text answers "". A document without template settings, or arguments that are not an
// object, answer "{}" and change nothing.
std::string SetSectionProperties(ProxyContext& context, const std::string& arguments)
{
    const std::optional<JsonUtil::Value> args = ParseArgumentsIfValid(arguments);
    if (!args) {
        return "";
    }
    ProxyDocument* document = context.CurrentDocument().get();
    Forms::Engine::MtfTemplate* settings = document ? document->MutableTemplateSettings() : nullptr;
    if (!settings || !args->is_object()) {
        return "{}";
    }
    const int set = RequiredInt(*args, "prodNo", "SetSectionProperties", __LINE__);
    // The name is read, and held to the character rule, before anything is taken.
    const bool named = JsonUtil::HasMember(*args, "CustomSectionName");
    const std::string name = named ? JsonUtil::GetString(*args, "CustomSectionName", "") : std::string();
    // HideSection and CustomSectionName are each applied only when present, so a call that carries
    // one of them leaves the other one's stored value as it was.
    Forms::Engine::MtfSetSettings& record = settings->GetOrAddSetSettings(set);
    if (JsonUtil::HasMember(*args, "HideSection")) {
        record.SetHideSection(JsonUtil::GetBool(*args, "HideSection", false));
    }
    if (named) {
        record.SetCustomSectionName(name);
        // The tree shows the new name at once.
        document->SectionNames().SetCustomName(set, name, document->Root());
    }
    return "{}";
}

// Arguments without "Name" answer "{}" and leave the template entry untouched.
std::string SetMessageProperties(ProxyContext& context, const std::string& arguments)
{
    const std::optional<JsonUtil::Value> args = ParseArgumentsIfValid(arguments);
    if (!args) {
        return "";
    }
    ProxyDocument* document = context.CurrentDocument().get();
    if (!document || !args->is_object() || !JsonUtil::HasMember(*args, "Name")) {
        return "{}";
    }
    Forms::Engine::MtfTemplateList& entry = document->MutableTemplateEntry();
    const std::string name = JsonUtil::GetString(*args, "Name", "");
    // A non-empty Name becomes both the name and the description. An empty one restores both from
    // the listed entry that matches basicTemplate, identifier and baseline. When no listed entry
    // matches, the entry keeps its current texts.
    if (!name.empty()) {
        entry.name = name;
        entry.description = name;
    } else if (const TemplateEntryHolder listed =
                   FindTemplateEntry(entry.basicTemplate, entry.identifier, entry.baseline, 0)) {
        entry.name = listed->name;
        entry.description = listed->description;
    }
    return "{}";
}

} // namespace TealProxy::Operations
