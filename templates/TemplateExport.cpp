/*
 * Two browser operations write templates out through the engine. exportUserTemplate links the
 * engine's copies of the named templates into a chain and has the engine format that chain as
 * text. It writes the text to a file below the home folder once the path checks pass.
 * exportConfigPackage has the engine write a package of the selected templates, either into the
 * session's temp folder for download, with a URI in the reply, or into a checked folder held open
 * as a descriptor. Both package branches reply with the names the engine reports missing from the
 * export.
 */
#include "templates/TemplateExport.h"

#include "base/config/ConfigFacade.h"
#include "base/text/CodePage.h"
#include "base/text/PercentEncode.h"
#include "platform/UniqueFd.h"
#include "proxy/BrowserWrites.h"
#include "proxy/FileAccess.h"
#include "proxy/ProgressSpinner.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/FileText.h"
#include "proxy/json/ProxyError.h"
#include "templates/Arguments.h"
#include "templates/NewFormOperation.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

using TealConfig::GetFileName;
using TextConversion::CodePageToUtf8;
using TextConversion::percentEncode;

namespace TealProxy::Templates {

namespace FE = Forms::Engine;
using ProxyFunctions::ProxyContext;

namespace {

// Names this unit in the argument errors raised by the JsonUtil helpers.
const char* const kUnit = "NewFormList";
// What the engine writes, and reads back in importSchema and importConfigPackage.
const char* const kPackageExtension = ".cpk";

// Reads a required string member, passing kUnit and the caller's line to JsonUtil::RequiredString
// for its error.
std::string Text(const JsonUtil::Value& object, const char* name, int line)
{
    return JsonUtil::RequiredString(object, name, kUnit, line);
}

// The record of one template object of the browser: the engine's template under the given name
// and description. A template the engine does not have raises 50020 naming it.
std::unique_ptr<FE::MtfTemplateFile> TemplateRecord(const JsonUtil::Value& object)
{
    // The browser supplies the name and description; the template body comes from the engine's
    // stored template for this id.
    const FE::TemplateId id = ReadTemplateId(object, kUnit);
    auto record = std::make_unique<FE::MtfTemplateFile>();
    record->name = Text(object, "template", __LINE__);
    record->description = Text(object, "description", __LINE__);
    const FE::TemplateHolder stored = FE::GetMtfTemplate(id);
    if (!stored) {
        // The error names only the file-name part of the given template name.
        ThrowProxyError(ErrorCode::kExportTemplate, GetFileName(record->name));
    }
    record->tmpl = *stored;
    return record;
}

std::string ExportUserTemplate(ProxyContext& context, const std::string& arguments)
{
    const JsonUtil::Value args = ParseArgumentsOr(arguments, "read NewFormExport args failure");
    const std::string file = Text(args, "file", __LINE__);
    const std::string path = Text(args, "path", __LINE__);
    const JsonUtil::Value& templates = JsonUtil::GetMemberConst(args, "template", kUnit, __LINE__);
    // first owns the head record; each later record is owned through the next pointer of the one
    // before it.
    std::unique_ptr<FE::MtfTemplateFile> first;
    if (templates.is_array()) {
        // An empty array writes no file and replies "".
        if (templates.empty()) {
            return "";
        }
        FE::MtfTemplateFile* last = nullptr;
        for (const JsonUtil::Value& element : templates) {
            if (!element.is_object()) {
                JsonUtil::ThrowBadArgument("template");
            }
            // When a later template is unknown, the records built so far are owned through first,
            // and no file is written.
            std::unique_ptr<FE::MtfTemplateFile> record = TemplateRecord(element);
            // The pointer is taken before release so that last can still reach the record once the
            // chain owns it.
            FE::MtfTemplateFile* added = record.get();
            if (last) {
                last->next = record.release(); // the chain's head frees the rest
            } else {
                first = std::move(record);
            }
            last = added;
        }
    } else if (templates.is_object()) {
        first = TemplateRecord(templates);
    } else {
        // A template argument that is neither an object nor an array is refused.
        JsonUtil::ThrowBadArgument("template");
    }
    // The text is formatted before the target is checked; a refused target throws here and nothing
    // is written.
    const FE::RawHolder text = FE::FormatTemplate(first.get());
    const std::string target = JoinPaths(context.HomeFolder(), path, file);
    ProxyFunctions::CheckPathTraversal(target);
    ProxyFunctions::CheckBrowserWrite(target, false);
    WriteAllowedFileText(target, text->View());
    return "";
}

std::string ExportConfigPackage(ProxyContext& context, const std::string& arguments)
{
    const std::optional<JsonUtil::Value> parsed = ProxyFunctions::ParseArgumentsIfValid(arguments);
    // Unparseable arguments reply "" and export nothing.
    if (!parsed) {
        return "";
    }
    const JsonUtil::Value& args = *parsed;
    const bool download = JsonUtil::GetBool(args, "isDownload", false);
    std::vector<std::string> selection;
    if (JsonUtil::HasMember(args, "selectedTemplates")) {
        const JsonUtil::Value& selected =
            JsonUtil::GetMemberConst(args, "selectedTemplates", kUnit, __LINE__);
        // Each element of an array or object is taken as text; a selectedTemplates of any other
        // kind leaves the selection empty.
        if (selected.is_array() || selected.is_object()) {
            for (const JsonUtil::Value& element : selected) {
                selection.push_back(JsonUtil::TextArgument(element, "selectedTemplates"));
            }
        }
    }
    ProxyFunctions::ProxyProgressSpinner spinner(context);
    JsonUtil::Value result = JsonUtil::Value::object();
    bool written = false;
    std::vector<std::string> missing;
    if (download) {
        // A download always uses this fixed name in the session's temp folder, which the URI below
        // points at.
        const std::string name = "export.cpk";
        missing = FE::ExportConfigurationPackage(name, context.TempSessionDir().string(), selection, &spinner,
                                                 written);
        // The URI is set only when the engine reports the file written; it is made UTF-8 and then
        // percent-encoded.
        if (written) {
            JsonUtil::SetString(
                result, "uri", percentEncode(CodePageToUtf8("zul/cpk/" + context.SessionKey() + "/" + name)));
        }
    } else {
        const std::string file = Text(args, "file", __LINE__);
        const std::string path = Text(args, "path", __LINE__);
        const std::string folder = JoinPathPair(context.HomeFolder(), path);
        // The folder and the file in it are held to the session's folders like every other write.
        ProxyFunctions::CheckPathTraversal(JoinPathPair(folder, file));
        ProxyFunctions::CheckBrowserWrite(JoinPathPair(folder, file), false);
        ProxyFunctions::CheckBrowserWriteKind(JoinPathPair(folder, file), kPackageExtension,
                                              "configuration packages");
        // The export writes into the folder as it was checked and opened (its name has no '/'), not
        // into whatever the name leads to by then, and only once the file is judged where that
        // folder puts it.
        const UniqueFd opened = ProxyFunctions::OpenFolderToWrite(JoinPathPair(folder, file));
        if (!opened) {
            // The reply carries the system error text for errno.
            ThrowProxyError(ErrorCode::kWriteFile, std::strerror(errno));
        }
        // The engine gets the open descriptor's /proc/self/fd path as its folder, so on Linux the
        // file lands in the folder that was checked and opened.
        missing = FE::ExportConfigurationPackage(file, "/proc/self/fd/" + std::to_string(opened.Get()),
                                                 selection, &spinner, written);
    }
    // The missing list is added only when non-empty, so a complete export replies {} or just the
    // uri.
    if (!missing.empty()) {
        JsonUtil::Value& names =
            JsonUtil::AddNode(result, "schemasMissingFromExport", JsonUtil::NodeKind::Array);
        for (const std::string& name : missing) {
            names.push_back(name);
        }
    }
    return JsonUtil::Write(result);
}

} // namespace

// Makes both export operations callable by these names.
void RegisterTemplateExportOperations(ProxyFunctions::OperationTable& table)
{
    table.Set("exportUserTemplate", ExportUserTemplate);
    table.Set("exportConfigPackage", ExportConfigPackage);
}

} // namespace TealProxy::Templates
