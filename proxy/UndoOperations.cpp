#include "proxy/UndoOperations.h"

#include "base/text/CodePage.h"
#include "formsengine/Engine.h"
#include "proxy/InstallationChanges.h"
#include "proxy/ProgressSpinner.h"
#include "proxy/ProxyContext.h"

#include <atomic>

using TextConversion::Utf8ToCodePage;

namespace TealProxy::ProxyFunctions {

namespace {

std::atomic<SchemaRepositoryUpdate> repositoryUpdate{nullptr};

// The answer of an undo or a redo that found nothing to take back or do again: it says so
// ("nothingToUndo": true), with the undo state the browser shows and no group to go on with.
std::string NothingToDo(ProxyContext& context, const char* member)
{
    JsonUtil::Value answer = JsonUtil::Value::object();
    JsonUtil::SetBool(answer, member, true);
    context.AddUndoStateToJson(answer);
    JsonUtil::SetBool(answer, "doCollect", false);
    return JsonUtil::Write(answer);
}

std::string Undo(ProxyContext& context, const std::string&)
{
    context.SetUndoPushAllowed(false);
    std::string answer = context.UndoHistory().Undo();
    return answer.empty() ? NothingToDo(context, "nothingToUndo") : answer;
}

std::string Redo(ProxyContext& context, const std::string&)
{
    context.SetUndoPushAllowed(false);
    std::string answer = context.UndoHistory().Redo();
    return answer.empty() ? NothingToDo(context, "nothingToRedo") : answer;
}

std::string ResetUndoStack(ProxyContext& context, const std::string&)
{
    context.ResetUndoStack();
    JsonUtil::Value answer = JsonUtil::Value::object();
    context.AddUndoStateToJson(answer);
    return JsonUtil::Write(answer);
}

std::string BeginCompoundOperation(ProxyContext& context, const std::string&)
{
    context.UndoHistory().BeginCompound();
    return "";
}

std::string EndCompoundOperation(ProxyContext& context, const std::string&)
{
    context.UndoHistory().EndCompound();
    return "";
}

// The browser's restart state, kept whole.
std::string SaveState(ProxyContext& context, const std::string& arguments)
{
    context.SetVariable("@restart", Utf8ToCodePage(arguments));
    return "";
}

// Installs and removes packages for every user, as the central repository says.
std::string UpdateSchemas(ProxyContext& context, const std::string&)
{
    RequireInstallationChangesAllowed("updateSchemas");
    ProxyProgressSpinner spinner(context);
    Forms::Engine::UpdateSchemasIfNeeded(&spinner);
    if (const SchemaRepositoryUpdate update = repositoryUpdate.load()) {
        update(context, spinner);
    }
    return "";
}

} // namespace

void RegisterUndoOperations(OperationTable& table)
{
    table.Set("undo", Undo);
    table.Set("redo", Redo);
    table.Set("resetUndoStack", ResetUndoStack);
    table.Set("beginCompoundOperation", BeginCompoundOperation);
    table.Set("endCompoundOperation", EndCompoundOperation);
    table.Set("saveState", SaveState);
    table.Set("updateSchemas", UpdateSchemas);
}

void SetSchemaRepositoryUpdate(SchemaRepositoryUpdate update)
{
    repositoryUpdate.store(update);
}

} // namespace TealProxy::ProxyFunctions
