#include "templates/SaveAsTemplate.h"

#include "WebServer/Common/ProxyError.h"
#include "base/log/ProgramLog.h"
#include "proxy/InstallationChanges.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/document/SeenFile.h"
#include "proxy/jsoncache/JsonCache.h"
#include "templates/Arguments.h"
#include "templates/RelativePath.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace TealProxy::Templates {

namespace FE = Forms::Engine;
namespace fs = std::filesystem;
using ProxyFunctions::ProxyContext;

namespace {

// What identifies the document's template entry before a first save changes it.
struct EntryIdentity
{
    int number;
    std::string basicTemplate;
    std::uint8_t userTemplate;
};

bool Exists(const std::string& path)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return !error && fs::exists(status);
}

// Whether the book still has the user template under its number, for the same message type (a
// number freed by a delete may have been given to a template of another type since).
bool StillInBook(const FE::TemplateId& id)
{
    const FE::TemplateHolder held = FE::GetMtfTemplate(id);
    return held && held->GetIdentifier().identifier == id.identifier &&
           held->GetIdentifier().baseline == id.baseline;
}

std::string SaveAsUserTemplate(ProxyContext& context, const std::string& arguments)
{
    const ObjectArguments read = ReadObjectArguments(arguments, "{}");
    if (!read.object) {
        return read.reply;
    }
    const JsonUtil::Value& args = *read.object;
    ProxyFunctions::RequireInstallationChangesAllowed("saveAsUserTemplate");
    const std::string customFile = JsonUtil::RequiredString(args, "customFile", "SaveAsTemplate", __LINE__);
    const bool isDefault = JsonUtil::GetBool(args, "customIsDefault", false);
    const bool showToc = JsonUtil::GetBool(args, "customShowTOC", true);
    const auto& document = context.CurrentDocument();
    if (!document || document->Root() == nullptr) {
        return "{}";
    }
    FE::MtfTemplate* record = document->MutableTemplateSettings();
    if (record == nullptr) {
        throw std::runtime_error("The document has no template record");
    }
    // Worked out before the book is touched, so nothing here can leave an entry behind.
    const std::string customEntry = MakeRelativePath(customFile, ProxyContext::GetEditorDataFolder());
    const bool defaultTemplate = isDefault && Exists(customFile);

    FE::MtfTemplateList& entry = document->MutableTemplateEntry();
    const EntryIdentity before{entry.number, entry.basicTemplate, entry.userTemplate};
    const bool hadEntry = record->GetApplyHiddenSettings();
    // Another session may have deleted the document's user template: the work is then saved as a
    // new user template, and the answer says so.
    const bool entryGone = hadEntry && !StillInBook(document->GetTemplateId());
    const bool create = !hadEntry || entryGone;
    // Another session saved into the template since this document read or saved it: saving now
    // would silently throw that work away. The user can save under another name.
    if (!create &&
        WrittenSince(document->TemplateFileSeen(), FE::GetTemplatePath(document->GetTemplateId()))) {
        ThrowProxyError(ErrorCode::kWriteFile,
                        entry.name + ": the user template changed since this session opened or saved it");
    }
    if (create) {
        const int number = FE::CreateBookEntry(document->GetMsgId(), entry.name, entry.description);
        entry.number = number;
        entry.basicTemplate =
            before.basicTemplate.substr(0, before.basicTemplate.find('#')) + "#" + std::to_string(number);
        entry.userTemplate = 1;
        record->SetApplyHiddenSettings(true);
    }
    record->SetTree(document->Root());
    record->SetIsDefault(defaultTemplate);
    record->SetCustomFileEntry(customEntry);
    record->SetShowToc(showToc);
    const FE::TemplateId id = document->GetTemplateId();
    try {
        // Saving into an existing entry saves the tree and settings only: the name and description
        // stay as the book has them now, which another session may have changed since this
        // document was opened.
        FE::SaveMtfTemplate(id, *record, create ? entry.name : std::string());
        const std::string path = FE::GetTemplatePath(id);
        document->SetTemplateFileSeen(SeeFile(path));
        if (ProxyFunctions::JsonCacheExists(path)) {
            ProxyFunctions::DeleteJsonCache(path);
        }
    } catch (...) {
        if (create) {
            try {
                FE::DeleteMtfTemplate(id);
            } catch (const std::exception& e) {
                ProgramLog::Log(std::string("Unable to remove the new user template: ") + e.what());
            }
            entry.number = before.number;
            entry.basicTemplate = before.basicTemplate;
            entry.userTemplate = before.userTemplate;
            record->SetApplyHiddenSettings(hadEntry);
        }
        throw;
    }
    if (entryGone) {
        JsonUtil::Value answer = JsonUtil::Value::object();
        JsonUtil::SetBool(answer, "savedAsNewTemplate", true);
        JsonUtil::SetInt(answer, "no", entry.number);
        JsonUtil::SetString(answer, "basicTemplate", entry.basicTemplate);
        return JsonUtil::Write(answer);
    }
    return "{}";
}

} // namespace

void RegisterSaveAsTemplateOperation(ProxyFunctions::OperationTable& table)
{
    table.Set("saveAsUserTemplate", SaveAsUserTemplate);
}

} // namespace TealProxy::Templates
