/*
 * Shared helpers for the tree edits. StartEdit yields the document and the parsed arguments, or
 * nothing. AnswerEdit closes a reply with the undo state. The member readers differ only in the
 * unit their not-found error names.
 */
#include "operations/edit/EditArguments.h"

#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"

#include <filesystem>

namespace TealProxy::Operations {

std::optional<EditCall> StartEdit(ProxyFunctions::ProxyContext& context, const std::string& arguments)
{
    ProxyDocument* document = context.CurrentDocument().get();
    if (!document) {
        return std::nullopt;
    }
    std::optional<JsonUtil::Value> parsed = ParseArgumentsIfValid(arguments);
    if (!parsed) {
        return std::nullopt;
    }
    return EditCall{*document, std::move(*parsed)};
}

std::string AnswerEdit(ProxyFunctions::ProxyContext& context, JsonUtil::Value& reply)
{
    context.AddUndoStateToJson(reply);
    return JsonUtil::Write(reply);
}

const JsonUtil::Value& Required(const JsonUtil::Value& arguments, const char* name, int line)
{
    return JsonUtil::GetMemberConst(arguments, name, kEditUnit, line);
}

const JsonUtil::Value& RequiredPath(const JsonUtil::Value& arguments, const char* file, int line)
{
    // The unit named is the caller's source file name without its directories, e.g.
    // CopyElement.cpp.
    return JsonUtil::GetMemberConst(arguments, "path", std::filesystem::path(file).filename().c_str(), line);
}

bool IsSourcePath(const JsonUtil::Value& path, bool isOnly)
{
    // A non-array, an empty array, or (with isOnly) an array of more than one element is no source
    // path.
    if (!path.is_array() || path.empty() || (isOnly && path.size() != 1)) {
        return false;
    }
    return path[0].is_string() && path[0].get<std::string>() == "SOURCE";
}

} // namespace TealProxy::Operations
