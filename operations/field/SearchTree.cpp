// searchInTree (whether a set or segment holds a field value matching the user's pattern, then its
// rendering), replaceAll (counting or replacing matches in every field value, all or nothing, as
// one undo step) and
// addDefaultVariable (a named default value in the shared configuration). User patterns run under
// the matcher's complexity limit: a runaway pattern fails the call with the search error.
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "operations/edit/ChangedField.h"
#include "operations/edit/EditArguments.h"
#include "operations/edit/ElementLookup.h"
#include "operations/edit/TreeResult.h"
#include "operations/field/FieldEdits.h"
#include "operations/options/VariableNames.h"
#include "operations/undo/UndoRecords.h"
#include "proxy/InstallationChanges.h"
#include "proxy/document/DocumentSize.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/json/ProxyError.h"
#include "proxy/tree/NodeTreeSearch.h"
#include "proxy/tree/SearchPattern.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using TealConfig::ConfigKey;
using TealConfig::ConfigKeyExists;
using TealConfig::SetConfigString;

namespace TealProxy::Operations {

namespace {

using Forms::Engine::kMtfSegment;
using Forms::Engine::kMtfSet;
using Forms::Engine::MtfNode;

constexpr const char* kUnit = "SearchTree";

// replaceWhat as a pattern: brackets and parentheses match themselves, the rest keeps its meaning.
std::string ReplacePattern(const std::string& what, bool wholeWord)
{
    std::string pattern;
    for (char c : what) {
        if (c == '(' || c == ')' || c == '[' || c == ']') {
            pattern += '\\';
        }
        pattern += c;
    }
    return wholeWord ? "\\b" + pattern + "\\b" : pattern;
}

} // namespace

std::string SearchInTree(ProxyContext& context, const std::string& arguments)
{
    std::optional<EditCall> call = StartEdit(context, arguments);
    if (!call) {
        return "";
    }
    const JsonUtil::Value& args = call->arguments;
    const JsonUtil::Value& path = JsonUtil::GetMemberConst(args, "path", kUnit, __LINE__);
    const std::string pattern = JsonUtil::RequiredString(args, "pattern", kUnit, __LINE__);
    (void)JsonUtil::GetMemberConst(args, "ignoreCase", kUnit, __LINE__);
    const SearchPattern expression(pattern, JsonUtil::GetBool(args, "ignoreCase", false));
    const std::string lastId =
        path.is_array() && !path.empty() ? JsonUtil::AsString(path[path.size() - 1]) : std::string();

    JsonUtil::Value reply = JsonUtil::Value::object();
    const ElementLookup found = FindElement(call->document, path, "path");
    // Only sets and segments are searched; a field, field group or sub-field finds nothing.
    if (found.node && (found.node->GetType() == kMtfSet || found.node->GetType() == kMtfSegment)) {
        NodeTreeSearch search(expression, lastId);
        if (search.Test(found.node)) {
            TreeExpandOptions options;
            options.node = found.node;
            options.recurse = true;
            AddTreeResult(call->document, reply, options);
        }
    }
    return JsonUtil::Write(reply);
}

std::string ReplaceAll(ProxyContext& context, const std::string& arguments)
{
    std::optional<EditCall> call = StartEdit(context, arguments);
    if (!call) {
        return "";
    }
    const JsonUtil::Value& args = call->arguments;
    const std::string what = JsonUtil::GetString(args, "replaceWhat", "");
    const std::string with = JsonUtil::GetString(args, "replaceWith", "");
    const bool replace = JsonUtil::GetBool(args, "replace", false);

    JsonUtil::Value reply = JsonUtil::Value::object();
    JsonUtil::Value& changed = JsonUtil::AddNode(reply, "message", JsonUtil::NodeKind::Array);
    int count = 0;
    if (!what.empty()) {
        const std::string pattern = ReplacePattern(what, JsonUtil::GetBool(args, "matchWholeWord", false));
        const SearchPattern expression(pattern, !JsonUtil::GetBool(args, "matchCase", false));
        // Every new value is worked out before the first one is stored: a match that fails on a
        // later field, or a message that would grow past the size a document may have, leaves the
        // message exactly as it was. The new values alone may not pass that size either: they are
        // cut off as soon as they would.
        std::vector<std::pair<MtfNode*, std::string>> replacements;
        std::uint64_t added = 0;
        for (MtfNode* node = call->document.Root(); node; node = NextNodeDepthFirst(node)) {
            const char* text = node->HasText() ? node->GetText() : nullptr;
            if (!text || call->document.IsPositionMarked(node)) {
                continue;
            }
            const std::string value = text;
            if (!replace) {
                count += static_cast<int>(expression.Count(value));
            } else if (expression.Found(value)) {
                std::string result = expression.Replace(value, with, MaxDocumentSize() - added);
                added += result.size();
                // Held as every save form writes it (a VMF number).
                replacements.emplace_back(
                    node, Forms::Engine::ValueAsWritten(call->document.GetMsgId(), node, result));
            }
        }
        RequireValuesFit(call->document, replacements);
        if (!replacements.empty()) {
            // One record for all the fields: one undo brings every old value back.
            context.RequireUndoPush(false);
            std::vector<ProxyFunctions::ReplaceAllDo::Field> oldValues;
            oldValues.reserve(replacements.size());
            for (const auto& [node, result] : replacements) {
                oldValues.push_back({node, std::string(node->GetText())});
            }
            for (const auto& [node, result] : replacements) {
                node->SetText(result.c_str());
                AppendChangedField(changed, node);
            }
            context.PushUndo(std::make_shared<ProxyFunctions::ReplaceAllDo>(context, std::move(oldValues)));
            call->document.ResetGhostItems();
        }
    }
    JsonUtil::SetInt(reply, "count", count);
    JsonUtil::SetInt(reply, "currentMessage", 0);
    if (!changed.empty()) {
        context.AddUndoStateToJson(reply);
    }
    return JsonUtil::Write(reply);
}

std::string AddDefaultVariable(ProxyContext& /*context*/, const std::string& arguments)
{
    const std::optional<JsonUtil::Value> args = ParseArgumentsIfValid(arguments);
    if (!args) {
        return "";
    }
    const std::string name = JsonUtil::GetString(*args, "name", "");
    if (!UsableVariableName(name)) {
        ProxyContext::ThrowError(ErrorCode::kBadArgument, "name");
    }
    ProxyFunctions::RequireInstallationChangesAllowed("addDefaultVariable");
    const ConfigKey key(ConfigKeys::DefaultValues, name);
    if (!ConfigKeyExists(key)) {
        SetConfigString(key, JsonUtil::GetString(*args, "value", ""));
    }
    return "{}";
}

} // namespace TealProxy::Operations
