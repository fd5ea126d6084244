#include "templates/UserTemplateOperations.h"

#include "base/config/ConfigFacade.h"
#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"
#include "proxy/InstallationChanges.h"
#include "proxy/ProgressSpinner.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/FileText.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/json/ProxyError.h"
#include "proxy/jsoncache/JsonCache.h"
#include "templates/Arguments.h"
#include "templates/NewFormOperation.h"
#include "templates/TemplateList.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

namespace TealProxy::Templates {

namespace FE = Forms::Engine;
using ProxyFunctions::ProxyContext;
using TealConfig::GetFileName;

namespace {

void UpdateSchemas(ProxyContext& context)
{
    ProxyFunctions::ProxyProgressSpinner spinner(context);
    FE::UpdateSchemasIfNeeded(&spinner);
}

std::string ListText(ProxyContext& context, const FE::MtfTemplateList* first, bool includeAll, bool hide)
{
    return JsonUtil::Write(BuildTemplateList(context.PendingTemplateOperations(), first, includeAll, hide));
}

std::string GetSchemaTemplates(ProxyContext& context, const std::string& arguments)
{
    UpdateSchemas(context);
    if (!context.SharedLemcLists()) {
        context.SharedLemcLists() = FE::GetAllLemcList();
    }
    bool showInactive = false;
    bool hide = false;
    if (!arguments.empty()) {
        if (std::optional<JsonUtil::Value> args = ProxyFunctions::ParseArgumentsIfValid(arguments);
            args && args->is_object()) {
            showInactive = JsonUtil::GetBool(*args, "showInactiveBaseLine", false);
            hide = JsonUtil::GetBool(*args, "hideTemplatesNotAllowedForCreation", false);
        }
    }
    const FE::TemplateListHolder list = FE::GetMtfTemplateList('S', nullptr, showInactive ? 0 : 1);
    return ListText(context, list.Get(), true, hide);
}

std::string GetUserTemplates(ProxyContext& context, const std::string& /*arguments*/)
{
    UpdateSchemas(context);
    const FE::TemplateListHolder list = FE::GetMtfTemplateList('S', nullptr, 2);
    return ListText(context, list.Get(), false, false);
}

std::string GetMatchingTemplates(ProxyContext& context, const std::string& /*arguments*/)
{
    const auto& choice = context.CurrentTemplate();
    if (!choice) {
        return "";
    }
    return ListText(context, choice->Candidates().Get(), true, false);
}

std::string DeleteUserTemplate(ProxyContext& context, const std::string& arguments)
{
    const JsonUtil::Value args = JsonUtil::Parse(arguments);
    if (!args.is_array()) {
        return "";
    }
    PendingQueue& queue = context.PendingTemplateOperations();
    for (const JsonUtil::Value& element : args) {
        auto request = std::make_shared<DeleteOperation>(element);
        if (!RemoveCancelled(queue, *request)) {
            queue.push_back(std::move(request));
        }
    }
    return "";
}

// The names of the user list as it will be after the pending operations.
std::vector<std::string> PendingUserNames(ProxyContext& context)
{
    const FE::TemplateListHolder list = FE::GetMtfTemplateList('S', nullptr, 2);
    const JsonUtil::Value array =
        BuildTemplateList(context.PendingTemplateOperations(), list.Get(), false, false);
    std::vector<std::string> names;
    for (const JsonUtil::Value& element : array) {
        names.push_back(JsonUtil::RequiredString(element, "template", "NewFormList", __LINE__));
    }
    return names;
}

// The records of a template file; a file that is not one is refused with 50011 naming it and why.
FE::TemplateFileHolder ParseTemplateFile(const std::string& text, const std::string& path)
{
    try {
        return FE::ParseTemplate(text);
    } catch (const FE::Exception& error) {
        const std::string cause = GetFileName(path) + ": " + error.Message();
        ProgramLog::Log("importUserTemplate: " + ProgramLog::LoggedText(cause));
        ThrowProxyError(ErrorCode::kTemplateOperation, cause);
    }
}

std::string ImportUserTemplate(ProxyContext& context, const std::string& arguments)
{
    const JsonUtil::Value args = ParseArgumentsOr(arguments, "read NewFormImport args failure");
    const std::string file = JsonUtil::RequiredString(args, "file", "NewFormList", __LINE__);
    const std::string path = JsonUtil::RequiredString(args, "path", "NewFormList", __LINE__);
    const std::string fullPath = JoinPaths(context.HomeFolder(), path, file);
    FE::TemplateFileHolder records = ParseTemplateFile(ReadAllowedFileText(fullPath), fullPath);
    // A template of a message type that is not installed could never be committed: refused now
    // (the engine's "not installed" error), so it never holds back the changes queued with it.
    for (const FE::MtfTemplateFile* record = records.Get(); record; record = record->next) {
        const FE::MsgId& id = record->tmpl.GetIdentifier();
        (void)FE::GetMtfTemplate(FE::TemplateId{id.identifier, id.baseline,
                                                id.basicTemplate.substr(0, id.basicTemplate.find('#')), 0});
    }
    context.PendingTemplateOperations().push_back(
        std::make_shared<ImportOperation>(std::move(records), PendingUserNames(context)));
    return "";
}

std::string UpdateUserTemplate(ProxyContext& context, const std::string& arguments)
{
    const JsonUtil::Value args = ParseArgumentsOr(arguments, "read NewFormOperation args failure");
    auto update = std::make_shared<UpdateOperation>(args);
    // A rename of a template that is not in the book could never be committed: refused now.
    if (!FE::GetMtfTemplate(update->Id())) {
        ThrowProxyError(ErrorCode::kUnknownTemplate, JsonUtil::GetString(args, "template", ""));
    }
    context.PendingTemplateOperations().push_back(std::move(update));
    return "";
}

// A stale cache only costs a rebuild later; the commit itself has been made.
void DropJsonCache(const FE::TemplateId& id)
{
    try {
        ProxyFunctions::DeleteJsonCache(FE::GetTemplatePath(id));
    } catch (const std::filesystem::filesystem_error& e) {
        ProgramLog::Log(std::string("Unable to delete json cache file: ") + e.what());
    }
}

// Makes what the queue holds. A change that cannot be made (its template was deleted meanwhile by
// another session, or its message type removed) does not hold back the others: they are made, the
// queue is emptied, and the answer is error 50011 naming each change left out and why.
std::string CommitUserTemplates(ProxyContext& context, const std::string& /*arguments*/)
{
    // The book is every user's: a refused commit keeps the queue, to roll back.
    ProxyFunctions::RequireInstallationChangesAllowed("commitUserTemplates");
    PendingQueue& queue = context.PendingTemplateOperations();
    if (queue.empty()) {
        return "";
    }
    std::vector<FE::BookChange> batch;
    for (const auto& operation : queue) {
        operation->Execute(batch);
    }
    // A write that fails leaves the book as it was and the queue in place, to retry or roll back.
    const FE::BookChangesResult result = FE::ApplyTemplateBookChanges(batch);
    queue.clear();
    for (int number : result.stale) {
        DropJsonCache(FE::TemplateId{"", "", "", number});
    }
    if (!result.failures.empty()) {
        std::string cause;
        for (const FE::BookFailure& failure : result.failures) {
            cause += (cause.empty() ? "" : "; ") + batch[failure.change].name + ": " + failure.reason;
        }
        ThrowProxyError(ErrorCode::kTemplateOperation, "not made: " + cause);
    }
    return "";
}

std::string RollbackUserTemplates(ProxyContext& context, const std::string& /*arguments*/)
{
    context.PendingTemplateOperations().clear();
    return "";
}

} // namespace

void RegisterUserTemplateOperations(ProxyFunctions::OperationTable& table)
{
    table.Set("getSchemaTemplates", GetSchemaTemplates);
    table.Set("getUserTemplates", GetUserTemplates);
    table.Set("getMatchingTemplates", GetMatchingTemplates);
    table.Set("deleteUserTemplate", DeleteUserTemplate);
    table.Set("importUserTemplate", ImportUserTemplate);
    table.Set("updateUserTemplate", UpdateUserTemplate);
    table.Set("commitUserTemplates", CommitUserTemplates);
    table.Set("rollbackUserTemplates", RollbackUserTemplates);
}

} // namespace TealProxy::Templates
