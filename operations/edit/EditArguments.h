// Reading the arguments of the tree edits: the argument object (absent when the text is not JSON),
// required members (missing or wrongly typed: error 50006 naming the member, by the rule of the
// JSON member helpers), and the element paths.
#pragma once

#include "proxy/json/JsonUtil.h"
#include "proxy/ArgumentParsing.h"

#include <optional>
#include <string>

namespace TealProxy {
class ProxyDocument;
namespace ProxyFunctions {
class ProxyContext;
}
} // namespace TealProxy

namespace TealProxy::Operations {

// The unit the not-found errors of the tree edits name.
inline constexpr const char* kEditUnit = "EditDocument";

// The parsed argument text; nothing when it is not valid JSON (the edits then answer "").
using ProxyFunctions::ParseArgumentsIfValid;
// A required int member; unit is the one its not-found error names (kEditUnit for the edits).
using ProxyFunctions::RequiredInt;

// What an edit of the current document works on: the document and the parsed arguments; nothing
// when there is no document or the text is not JSON (the edit then answers "").
struct EditCall
{
    ProxyDocument& document;
    JsonUtil::Value arguments;
};
std::optional<EditCall> StartEdit(ProxyFunctions::ProxyContext& context, const std::string& arguments);

// Adds the undo state "do" to the reply and answers its compact text.
std::string AnswerEdit(ProxyFunctions::ProxyContext& context, JsonUtil::Value& reply);

// The member; a missing one raises the not-found error of the JSON helpers with kEditUnit.
const JsonUtil::Value& Required(const JsonUtil::Value& arguments, const char* name, int line);

// "path" of changeFieldValue and copyElement: a missing one fails with 50006 naming it (the log line
// names the source file and line).
const JsonUtil::Value& RequiredPath(const JsonUtil::Value& arguments, const char* file, int line);

// The path is the one-element array ["SOURCE"] (isOnly) or an array whose first element is "SOURCE".
bool IsSourcePath(const JsonUtil::Value& path, bool isOnly);

} // namespace TealProxy::Operations
