// getFieldDefaults, getFieldValue and getValidAlternatives: read-only questions about one field of
// the current document.
#include "operations/edit/EditArguments.h"
#include "operations/edit/ElementLookup.h"
#include "operations/field/FieldByPosition.h"
#include "operations/field/FieldEdits.h"
#include "proxy/document/ProxyDocument.h"

#include <algorithm>

namespace TealProxy::Operations {

// The current document is checked before the arguments are parsed, so with no document even text
// that is not JSON answers {} rather than "".
std::string GetFieldDefaults(ProxyContext& context, const std::string& arguments)
{
    ProxyDocument* document = context.CurrentDocument().get();
    if (!document) {
        return "{}";
    }
    const std::optional<JsonUtil::Value> args = ParseArgumentsIfValid(arguments);
    if (!args) {
        return "";
    }
    constexpr const char* kUnit = "GetFieldDefaults";
    const int set = RequiredInt(*args, "prodNo", kUnit, __LINE__);
    const int position = RequiredInt(*args, "fieldPos", kUnit, __LINE__);
    // Here fieldNo is a single alternative number, not a list.
    const int alternative = RequiredInt(*args, "fieldNo", kUnit, __LINE__);
    const int component = RequiredInt(*args, "compNo", kUnit, __LINE__);
    const Forms::Engine::MtfTemplate* settings = document->GetTemplateSettings();
    JsonUtil::Value reply = JsonUtil::Value::object();
    JsonUtil::SetInt(reply, "DefaultAlternative",
                     settings ? settings->GetDefaultAlternative(set, position) : 0);
    // A variable default is answered only by its resolved text, and the definition default is not
    // consulted, unlike in getFieldProperties.
    if (const char* value = settings ? settings->GetDefaultValue(set, alternative, component) : nullptr) {
        JsonUtil::SetString(reply, "DefaultValue",
                            settings->GetDefaultIsVariable(set, alternative, component)
                                ? document->ResolveVariable(value)
                                : std::string(value));
    }
    return JsonUtil::Write(reply);
}

// Finds the set node with definition id setPn, then the field at fieldPn, and answers that field's
// value text and its alternative.
std::string GetFieldValue(ProxyContext& context, const std::string& arguments)
{
    std::optional<EditCall> call = StartEdit(context, arguments);
    if (!call) {
        return "";
    }
    constexpr const char* kUnit = "GetFieldValue";
    const int setPn = RequiredInt(call->arguments, "setPn", kUnit, __LINE__);
    const int fieldPn = RequiredInt(call->arguments, "fieldPn", kUnit, __LINE__);
    ProxyDocument& document = call->document;
    const auto* definition = document.GetSetDefinitionById(setPn);
    Forms::Engine::MtfNode* set = CollectNodesWithDefinitionId(document.Root(), setPn, 0);
    // fieldPn is checked against the definition's field count, with 0 or less counted as 1, so a
    // position past the definition's end answers {} before any walk.
    if (!definition || !set || static_cast<std::size_t>(std::max(fieldPn, 1)) > definition->fields.size()) {
        return "{}";
    }
    const Forms::Engine::MtfNode* field = FieldAtPosition(set, fieldPn);
    if (!field) {
        return "{}";
    }
    JsonUtil::Value reply = JsonUtil::Value::object();
    JsonUtil::SetString(reply, "value", field->GetValueText());
    // alt is the field number minus the value FindFieldNodeByPosition gives for this position: if
    // that value is 10, field number 12 answers alt 2.
    JsonUtil::SetInt(reply, "alt",
                     field->GetFieldNumber() -
                         document.FindFieldNodeByPosition(set, setPn, fieldPn, nullptr, nullptr));
    return JsonUtil::Write(reply);
}

std::string GetValidAlternatives(ProxyContext& context, const std::string& arguments)
{
    std::optional<EditCall> call = StartEdit(context, arguments);
    if (!call) {
        return "";
    }
    const ElementLookup found = FindElement(
        call->document, JsonUtil::GetMemberConst(call->arguments, "path", kEditUnit, __LINE__), "path");
    // FindElement may find nothing, and then the root's alternatives are answered; only a document
    // without a root answers {}.
    Forms::Engine::MtfNode* node = found.node ? found.node : call->document.Root();
    if (!node) {
        return "{}";
    }
    JsonUtil::Value reply = JsonUtil::Value::object();
    JsonUtil::Value& list = JsonUtil::AddNode(reply, "alternatives", JsonUtil::NodeKind::Array);
    // Indices are listed in the order GetValidAlternatives returns them.
    for (int index : call->document.GetValidAlternatives(node)) {
        list.push_back(index);
    }
    return JsonUtil::Write(reply);
}

} // namespace TealProxy::Operations
