// Everything one browser session has in its engine process: the operation table through which
// every API call runs, the current document and template, the undo stack, the session's variables,
// parameters and folders, and the way back to the front end for progress reports.
#pragma once

#include "formsengine/Engine.h"
#include "proxy/OperationTable.h"
#include "proxy/UndoStack.h"
#include "proxy/document/SeenFile.h"
#include "proxy/json/JsonUtil.h"

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TealProxy {

class FormsMetaDataMessage;
class ProxyDocument;
class ProxyTemplate;
class NewFormOperation;

namespace ProxyFunctions {

class ProxyApi;

// Help page names and texts, shared with the background help generation.
using SharedHelpMap = std::shared_ptr<Forms::Engine::HelpMap>;

// What a context is made with: the session handshake's values, in its order.
struct ContextSettings
{
    std::string homeFolder;
    std::string errorTextPath; // the session language's error-text file; "" loads nothing
    bool isLocal = false;      // accepted, not used
    bool limitedFileAccess = false;
    bool helpProtected = false;
    std::filesystem::path tempSessionDir;
    std::filesystem::path tempDir;
    std::string sessionKey;
    std::string helpLanguage;
};

class ProxyContext
{
public:
    // api may be null (no front end: progress reports are then dropped as delivered).
    ProxyContext(ProxyApi* api, const ContextSettings& settings);
    ProxyContext(const ProxyContext&) = delete;
    ProxyContext& operator=(const ProxyContext&) = delete;
    ~ProxyContext();

    // Runs the named operation: unknown names raise error 50000 with the name as cause; a forms
    // engine error becomes its error reply; every other exception passes on. The result comes back
    // in UTF-8 except the XML forms of a message (see ResultEncoding.h).
    std::string CallProxyFunction(const std::string& name, const std::string& arguments);

    OperationTable& Operations() { return operations_; }

    // ---- Errors (the context's forms of the process-wide helpers).
    [[noreturn]] static void ThrowError(int code, const std::string& cause);
    [[noreturn]] static void ThrowEngineError(const Forms::Engine::Exception& error);
    static bool GetErrorText(const std::string& key, std::string& text);
    static bool GetErrorTextByCode(int code, std::string& text);

    // ---- Variables and session values.
    void SetVariable(const std::string& name, const std::string& value) { variables_[name] = value; }
    void ClearVariable(const std::string& name) { variables_.erase(name); }
    std::map<std::string, std::string>& Variables() { return variables_; }
    std::map<std::string, std::string>& SessionParameters() { return sessionParameters_; }
    std::map<std::string, std::string>& SessionDefaultValues() { return sessionDefaultValues_; }
    // The session parameter as a flag: exactly "true" or "false", else the default.
    bool GetSessionFlag(const std::string& name, bool defaultValue) const;

    // ---- Undo.
    // Adds a new element: allowed once per call, any number of times inside a compound operation,
    // or with force. Otherwise throws std::runtime_error "PushUndoElement not allowed here".
    void PushUndo(std::shared_ptr<UndoElement> element, bool force = false);
    void PushUndoElement(std::shared_ptr<UndoElement> element, bool force);
    // Throws the error of PushUndo when a push would not be allowed now; edits call it before they
    // change the tree, so a refused push leaves the tree as it was.
    void RequireUndoPush(bool force) const;
    void AddUndoStateToJson(JsonUtil::Value& object) const { undo_.AddStateToJson(object); }
    void ResetUndoStack() { undo_.Reset(); }
    UndoStack& UndoHistory() { return undo_; }
    bool UndoPushAllowed() const { return undo_.OnePushAllowed(); }
    void SetUndoPushAllowed(bool allowed) { undo_.AllowOnePush(allowed); }

    // ---- Progress: sends the object's compact UTF-8 text to the front end; true when it was taken
    // (always true without a front end).
    bool Notify(const JsonUtil::Value& object);

    // ---- Folders.
    // The user folder and the auto-recover folder under this engine's file access
    // (base/config/EditorFolders.h, the rule the front end follows too). The auto-recover folder is
    // not created here: the first auto-recover save makes it, so a run that never saves leaves no
    // empty folder behind.
    static std::string GetEditorDataFolder();
    static std::string GetAutoRecoverFolder();
    const std::string& AutoRecoverFolder() const { return autoRecoverFolder_; }
    const std::string& HomeFolder() const { return homeFolder_; }
    const std::filesystem::path& TempSessionDir() const { return tempSessionDir_; }
    const std::filesystem::path& TempDir() const { return tempDir_; }
    const std::string& SessionKey() const { return sessionKey_; }
    const std::string& HelpLanguage() const { return helpLanguage_; }
    bool HelpProtected() const { return helpProtected_; }
    const SharedHelpMap& HelpMap() const { return helpMap_; }

    // ---- The document and what belongs to it.
    std::shared_ptr<ProxyTemplate>& CurrentTemplate() { return template_; }
    std::shared_ptr<ProxyDocument>& CurrentDocument() { return document_; }
    std::shared_ptr<FormsMetaDataMessage>& KeptMessage() { return keptMessage_; }
    std::deque<std::shared_ptr<NewFormOperation>>& PendingTemplateOperations() { return pendingOperations_; }
    Forms::Engine::LemcListsHolder& SharedLemcLists() { return lemcLists_; }
    std::string& DocumentFileName() { return documentFileName_; }
    std::string& DocumentPath() { return documentPath_; }
    // The file the document was read from or last saved to, as it was then (none for a document
    // that came from no server file): a save over it refuses to overwrite another writer's work.
    std::optional<SeenFile>& DocumentFileSeen() { return documentFileSeen_; }
    // The names the file dialog last told the session of (whether a file is there, and which), for
    // the save that follows: a save under one of them replaces only the file the session was told
    // of, and creates one only where it was told of none. Every save empties it.
    std::vector<LookedFile>& LookedFiles() { return lookedFiles_; }
    std::string& AutoRecoverFilePath() { return autoRecoverFilePath_; }
    // The stylesheet of the custom-mode view as the browser named it (each backslash made "/"), and the path
    // of the view file last written from it (in the session's temporary folder).
    std::string& CustomModeStylesheet() { return customModeStylesheet_; }
    std::string& CustomModeFilePath() { return customModeFilePath_; }
    std::string& TextBefore() { return textBefore_; }
    std::string& TextAfter() { return textAfter_; }
    // The file holding the last uploaded document (in the session folder), "" before any upload, and
    // the name the browser gave it: the document's file name once loadMessageFromFile opens it.
    std::string& UploadedDocumentPath() { return uploadedDocumentPath_; }
    std::string& UploadedDocumentName() { return uploadedDocumentName_; }
    bool Changed() const { return changed_; }
    void SetChanged(bool changed) { changed_ = changed; }

    // Removes the custom-mode view file when it exists and is not a folder; errors are ignored.
    void DeleteCustomModeFile();
    // Removes the auto-recover file written last: "true" when a file was removed, else "false".
    // Clears the changed flag.
    std::string DeleteAutoRecoverFile();
    // Writes the document's auto-recover file after a change (see autorecover/AutoRecoverFile.h).
    std::pair<std::string, bool> SaveAutoRecoverFile(const std::string& sessionId);

private:
    Forms::Engine::LemcListsHolder lemcLists_;
    std::shared_ptr<ProxyTemplate> template_;
    std::shared_ptr<ProxyDocument> document_;
    std::shared_ptr<FormsMetaDataMessage> keptMessage_;
    std::deque<std::shared_ptr<NewFormOperation>> pendingOperations_;
    OperationTable operations_;
    UndoStack undo_;
    std::map<std::string, std::string> variables_;
    std::map<std::string, std::string> sessionParameters_;
    std::map<std::string, std::string> sessionDefaultValues_;
    std::string homeFolder_;
    std::filesystem::path tempSessionDir_;
    std::filesystem::path tempDir_;
    std::string sessionKey_;
    std::string helpLanguage_;
    ProxyApi* api_;
    std::string documentFileName_;
    std::string documentPath_;
    std::optional<SeenFile> documentFileSeen_;
    std::vector<LookedFile> lookedFiles_;
    std::string autoRecoverFilePath_;
    std::string customModeStylesheet_;
    std::string customModeFilePath_;
    std::string textBefore_;
    std::string textAfter_;
    std::string autoRecoverFolder_;
    bool changed_ = false;
    std::string uploadedDocumentPath_;
    std::string uploadedDocumentName_;
    bool helpProtected_;
    SharedHelpMap helpMap_;
};

// Fills a table as every context fills its own: the engine's own operations, then the groups added.
void FillOperationTable(OperationTable& table);

} // namespace ProxyFunctions
} // namespace TealProxy
