#include "proxy/ProxyContext.h"

#include "base/config/ConfigFacade.h"
#include "base/config/EditorFolders.h"
#include "base/log/ProgramLog.h"
#include "base/text/CodePage.h"
#include "platform/PathInside.h"
#include "proxy/ArgumentParsing.h"
#include "proxy/DocumentOperations.h"
#include "proxy/FileAccess.h"
#include "proxy/ProxyApi.h"
#include "proxy/ResultEncoding.h"
#include "proxy/UndoOperations.h"
#include "proxy/autorecover/AutoRecoverFile.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/json/BuiltInErrorTexts.h"
#include "proxy/json/ErrorTexts.h"
#include "proxy/json/ProxyError.h"
#include "proxy/load/TreeFirst.h"

#include <stdexcept>
#include <system_error>

using TealConfig::GetFileName;
using TextConversion::CodePageToUtf8;

namespace TealProxy::ProxyFunctions {

namespace fs = std::filesystem;

namespace {

// The process's temporary folder is "<tmp>/TealProxy/<random>": the shared "TealProxy" folder
// holds those of every front end, each with the folders of its sessions.
fs::path TemporaryFolderOfAllSessions(const fs::path& processFolder)
{
    const fs::path shared = processFolder.parent_path();
    return shared.filename() == "TealProxy" ? shared : processFolder;
}

} // namespace

ProxyContext::ProxyContext(ProxyApi* api, const ContextSettings& settings)
    : undo_(*this), homeFolder_(settings.homeFolder), tempSessionDir_(settings.tempSessionDir),
      tempDir_(settings.tempDir), sessionKey_(settings.sessionKey), helpLanguage_(settings.helpLanguage),
      api_(api), helpProtected_(settings.helpProtected), helpMap_(std::make_shared<Forms::Engine::HelpMap>())
{
    FileAccessPolicy policy;
    policy.limited = settings.limitedFileAccess;
    policy.base = homeFolder_;
    SetFileAccessPolicy(policy);

    FillOperationTable(operations_);

    autoRecoverFolder_ = GetAutoRecoverFolder();

    // Checked paths may reach the session's own folders only. The auto-recover folder holds every
    // session's unsaved text, and the temporary folder every session's folder (named by its key):
    // no browser file operation reaches them, wherever they lie; only the engine's own work does.
    // A temporary folder that holds the home folder (never so in a real run) keeps the browsers'
    // area open and hides the session's folder only.
    policy.roots = {homeFolder_, GetEditorDataFolder()};
    const fs::path temporary = TemporaryFolderOfAllSessions(tempDir_);
    policy.hidden = {autoRecoverFolder_, Platform::ResolvedPathLiesIn(homeFolder_, temporary.string())
                                             ? tempSessionDir_
                                             : temporary};
    // The logs hold configured command lines, package paths and other sessions' events, and may
    // lie in the browsers' area: no browser lists, reads or writes them (nor their locks and
    // rotated copies).
    for (const std::string& log : ProgramLog::LogFilePaths()) {
        policy.hiddenFiles.emplace_back(log);
    }
    SetFileAccessPolicy(policy);

    // The C locale was set at program start, before any thread; it is process-wide and stays.
    if (!settings.errorTextPath.empty()) {
        LoadErrorTexts(settings.errorTextPath, [](unsigned code, const std::string& text) {
            Forms::Engine::SetErrorString(code, text.c_str());
        });
    }
}

void FillOperationTable(OperationTable& table)
{
    RegisterUndoOperations(table);
    RegisterDocumentOperations(table);
    ApplyOperationGroups(table);
}

ProxyContext::~ProxyContext()
{
    if (document_) {
        document_->SetTreeReplacedHook(nullptr);
    }
    template_.reset();
    document_.reset();
    pendingOperations_.clear();
    DeleteCustomModeFile();
}

std::string ProxyContext::CallProxyFunction(const std::string& name, const std::string& arguments)
{
    const Handler* handler = operations_.Find(name);
    if (handler == nullptr) {
        ThrowError(ErrorCode::kUnknownOperation, name);
    }
    // Arguments the engine cannot read are refused before anything runs: an operation never answers
    // as done what it could not read.
    if (TakesJsonArguments(name)) {
        RequireReadableArguments(arguments);
    }
    undo_.AllowOnePush(true);
    if (document_) {
        // Undo records point into the document's tree: when the tree goes, so do they.
        document_->SetTreeReplacedHook([this] { undo_.Reset(); });
    }
    std::string result;
    try {
        ParseStoredTextFor(*this, name);
        result = (*handler)(*this, arguments);
    } catch (const Forms::Engine::Exception& error) {
        ThrowEngineError(error);
    }
    return EncodeResult(name, arguments, std::move(result));
}

void ProxyContext::ThrowError(int code, const std::string& cause)
{
    ThrowProxyError(code, cause);
}

void ProxyContext::ThrowEngineError(const Forms::Engine::Exception& error)
{
    TealProxy::ThrowEngineError(error);
}

bool ProxyContext::GetErrorText(const std::string& key, std::string& text)
{
    return LookupErrorText(key, text);
}

bool ProxyContext::GetErrorTextByCode(int code, std::string& text)
{
    return ErrorTextOfCode(code, text);
}

bool ProxyContext::GetSessionFlag(const std::string& name, bool defaultValue) const
{
    const auto it = sessionParameters_.find(name);
    if (it == sessionParameters_.end()) {
        return defaultValue;
    }
    if (it->second == "true") {
        return true;
    }
    if (it->second == "false") {
        return false;
    }
    return defaultValue;
}

void ProxyContext::PushUndo(std::shared_ptr<UndoElement> element, bool force)
{
    PushUndoElement(std::move(element), force);
}

void ProxyContext::RequireUndoPush(bool force) const
{
    if (!undo_.CanPush(force)) {
        throw std::runtime_error("PushUndoElement not allowed here");
    }
}

void ProxyContext::PushUndoElement(std::shared_ptr<UndoElement> element, bool force)
{
    RequireUndoPush(force);
    undo_.Push(std::move(element));
    changed_ = true;
}

bool ProxyContext::Notify(const JsonUtil::Value& object)
{
    if (api_ == nullptr) {
        return true;
    }
    return api_->notify(CodePageToUtf8(JsonUtil::Write(object)));
}

std::string ProxyContext::GetEditorDataFolder()
{
    return TealConfig::EditorDataFolder(LimitedFileAccess());
}

std::string ProxyContext::GetAutoRecoverFolder()
{
    return TealConfig::AutoRecoverFolder(LimitedFileAccess());
}

void ProxyContext::DeleteCustomModeFile()
{
    if (customModeFilePath_.empty()) {
        return;
    }
    std::error_code error;
    if (fs::exists(customModeFilePath_, error) && !fs::is_directory(customModeFilePath_, error)) {
        fs::remove(customModeFilePath_, error);
    }
}

std::string ProxyContext::DeleteAutoRecoverFile()
{
    bool removed = false;
    if (!autoRecoverFilePath_.empty()) {
        std::error_code error;
        removed = fs::remove(autoRecoverFilePath_, error);
        if (error) {
            ProgramLog::WriteLogLine("Unable to delete auto recover file " +
                                     GetFileName(autoRecoverFilePath_) + ". (" + error.message() + " )");
        }
        autoRecoverFilePath_.clear();
    }
    changed_ = false;
    return removed ? "true" : "false";
}

std::pair<std::string, bool> ProxyContext::SaveAutoRecoverFile(const std::string& sessionId)
{
    return ProxyFunctions::SaveAutoRecoverFile(*this, sessionId);
}

} // namespace TealProxy::ProxyFunctions
