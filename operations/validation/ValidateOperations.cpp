/*
 * Handles the validation requests on the current document. ValidateMessage parses the arguments
 * and chooses one path: with "sections", each listed section is validated through its own
 * ValidateOper; with "path", one element is validated; with neither, the whole message is
 * validated. Every path writes error objects into a single array text. ValidateReadMode only
 * reports whether the whole message has any error.
 */
#include "operations/validation/ValidateOperations.h"

#include "formsengine/Engine.h"
#include "operations/validation/ValidateOper.h"
#include "proxy/ArgumentParsing.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/document/ValidationErrorsJson.h"
#include "proxy/json/ProxyError.h"
#include "proxy/output/SavedForm.h"
#include "proxy/tree/ParseTreeSearch.h"

namespace TealProxy::ProxyFunctions {

namespace {

namespace FE = Forms::Engine;

// Raises error kValidation when no document is open.
ProxyDocument& RequireDocument(ProxyContext& context)
{
    const auto& document = context.CurrentDocument();
    if (!document) {
        ProxyContext::ThrowError(ErrorCode::kValidation, "");
    }
    return *document;
}

void ValidateSections(ProxyDocument& document, JsonUtil::ArrayText& result, const JsonUtil::Value& sections,
                      bool showHidden)
{
    // Each section gets its own ValidateOper with its own pn and epn, and the errors of all
    // sections are appended to one result in the order the sections are listed.
    for (const JsonUtil::Value& section : sections) {
        const JsonUtil::Value& path = JsonUtil::GetMemberConst(section, "path", "Validate", __LINE__);
        ValidateSettings settings;
        settings.pn = JsonUtil::RequiredInt(section, "pn", "Validate", __LINE__);
        settings.epn = JsonUtil::RequiredInt(section, "epn", "Validate", __LINE__);
        settings.showHidden = showHidden;
        ValidateOper oper(document, result, settings);
        ParseTreeSearch().Find(document.Root(), path, &oper);
    }
}

void ValidateElement(ProxyDocument& document, JsonUtil::ArrayText& result, const JsonUtil::Value& arguments,
                     bool showHidden)
{
    ValidateSettings settings;
    settings.showHidden = showHidden;
    // "operator" takes precedence over "value" and is resolved through the document's variables;
    // with neither, the element's own value is checked.
    if (JsonUtil::HasMember(arguments, "operator")) {
        settings.value = document.ResolveVariable(JsonUtil::GetString(arguments, "operator", ""));
    } else if (JsonUtil::HasMember(arguments, "value")) {
        settings.value = JsonUtil::GetString(arguments, "value", "");
    }
    settings.an = JsonUtil::GetInt(arguments, "an", 0);
    settings.can = JsonUtil::GetInt(arguments, "can", 0);
    const std::string occ = JsonUtil::GetString(arguments, "occ", "");
    // Only the first character of "occ" is used; an empty or missing "occ" gives '-'.
    settings.occ = occ.empty() ? '-' : occ.front();
    ValidateOper oper(document, result, settings);
    ParseTreeSearch().Find(document.Root(), JsonUtil::GetMemberConst(arguments, "path", "Validate", __LINE__),
                           &oper);
}

void ValidateWhole(ProxyDocument& document, JsonUtil::ArrayText& result, bool showHidden)
{
    const FE::MsgId id = document.GetMsgId();
    FE::SharedErrorCodeList errors;
    // With a tree, the whole tree is checked starting at set 0.
    if (document.Root() != nullptr) {
        errors = FE::ValidateMsg(id, ValidationMask(), 0, 0, 0, document.Root(), ValidationSetNames(),
                                 ValidationCaptions());
    } else {
        RequireMessageText(document, ErrorCode::kValidation);
        // Without a tree (a message that failed to parse) the text is checked: its fault is
        // reported, not the sets an empty tree lacks.
        const std::string text = document.CopyMetaDataMessage().GetText();
        errors = FE::ValidateBuffer(id, ValidationMask(), 0, 0, FE::RawView(text), ValidationSetNames(),
                                    ValidationCaptions());
    }
    if (errors) {
        ValidationErrorsToText(&document, result, errors.Get(), id, document.Root(), 0, 0, showHidden);
    }
    // The document's unterminated-set error is appended after the engine's errors, including when
    // the engine found none.
    if (const FE::SharedErrorCodeList cut = document.UnterminatedSetError()) {
        ValidationErrorsToText(&document, result, cut.Get(), id, document.Root(), 0, 0, showHidden);
    }
}

} // namespace

std::string ValidateMessage(ProxyContext& context, const std::string& arguments)
{
    ProxyDocument& document = RequireDocument(context);
    // The browser may send no arguments at all for the whole message.
    std::optional<JsonUtil::Value> parsed = ParseArgumentsIfValid(arguments.empty() ? "{}" : arguments);
    if (!parsed) {
        return "";
    }
    // Valid JSON that is not an object, such as an array, is treated as no arguments.
    JsonUtil::Value args = parsed->is_object() ? std::move(*parsed) : JsonUtil::Value::object();
    const bool showHidden = JsonUtil::GetBool(args, "showHidden", false);
    // The error objects go straight into the answer's text: a message can carry an error for every
    // few sets.
    std::string answer;
    {
        // The writer lives in its own scope, so it is destroyed before answer is returned.
        JsonUtil::ArrayText result(answer);
        // "sections" wins over "path"; with neither, the whole message is checked.
        if (JsonUtil::HasMember(args, "sections")) {
            ValidateSections(document, result,
                             JsonUtil::RequiredObjectArray(args, "sections", "Validate", __LINE__),
                             showHidden);
        } else if (JsonUtil::HasMember(args, "path")) {
            ValidateElement(document, result, args, showHidden);
        } else {
            ValidateWhole(document, result, showHidden);
        }
    }
    return answer;
}

std::string ValidateReadMode(ProxyContext& context, const std::string& /*arguments*/)
{
    ProxyDocument& document = RequireDocument(context);
    FE::SharedErrorCodeList errors;
    // Unlike ValidateMessage, every check is applied whatever EmptyMandatory says. When the
    // message is not VMF and has no tree, the engine is not called, and only the unterminated-set
    // error can raise the warning.
    if (document.IsVmf() || document.Root() != nullptr) {
        errors = FE::ValidateMsg(document.GetMsgId(), FE::kCheckAll, 0, 0, 0, document.Root(),
                                 ValidationSetNames(), ValidationCaptions());
    }
    JsonUtil::Value result = JsonUtil::Value::array();
    JsonUtil::Value& entry = JsonUtil::AddNode(result, nullptr, JsonUtil::NodeKind::Object);
    JsonUtil::SetBool(entry, "displayWarning",
                      static_cast<bool>(errors) || static_cast<bool>(document.UnterminatedSetError()));
    return JsonUtil::Write(result);
}

} // namespace TealProxy::ProxyFunctions
