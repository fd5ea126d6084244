#include "templates/messagefile/SaveAs.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/lock/FileLock.h"
#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"
#include "proxy/ArgumentParsing.h"
#include "proxy/BrowserWrites.h"
#include "proxy/FileAccess.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/FileText.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/document/SeenFile.h"
#include "proxy/json/ProxyError.h"
#include "proxy/output/OutputFormat.h"
#include "proxy/output/SavedForm.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace TealProxy::ProxyFunctions {

namespace {

// The format named by a "format" text, else the one the target's extension stands for.
std::string ChosenFormat(const JsonUtil::Value& arguments, const std::string& target)
{
    const auto found = arguments.find("format");
    if (found != arguments.end() && found->is_string()) {
        return JsonUtil::TextArgument(*found, "format");
    }
    return FormatFromExtension(target, false);
}

// Only a file that opens again as the same message is written. A long version and a template file
// are no message files, and a text message has no binary form: refused before anything changes.
void RefuseFormatsThatCannotHoldTheMessage(const std::string& format, const ProxyDocument& document)
{
    if (format == "long" || format == "template") {
        ThrowProxyError(ErrorCode::kFormatFailed, format);
    }
    if (format == "binary" && !document.IsVmf()) {
        ThrowProxyError(ErrorCode::kBadArgument, "");
    }
}

// The longest wait for another save in the same folder: 30 s, and below half the engine time-out,
// so that the engine answers before its front end gives up on it.
std::chrono::milliseconds SaveLockWait()
{
    const int engine = TealConfig::GetConfigInt(ConfigKeys::EngineTimeout, ConfigKeys::kEngineTimeout);
    const std::chrono::milliseconds most(30000);
    return engine > 0 ? std::min(most, std::chrono::milliseconds(std::int64_t{engine} * 500)) : most;
}

// The lock of the folder the target is written in (a link at the target is followed, as the write
// follows it). Of two saves over one file at the same moment, in any sessions or programs that take
// this lock, one wins and the other finds the file changed. Nothing when the folder cannot be
// opened or locked (a file system without locks): the write then goes on, or fails, on its own.
std::unique_ptr<Fundus::Util::FolderLock> LockFolderOf(const std::string& target, const std::string& file)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
    std::unique_ptr<Fundus::Util::FolderLock> lock;
    bool locked = false;
    try {
        lock = std::make_unique<Fundus::Util::FolderLock>(
            (error ? std::filesystem::path(target) : resolved).parent_path().string());
        locked = lock->Lock(std::chrono::microseconds::zero());
        if (!locked) {
            ProgramLog::Log(ProgramLog::LoggedText(file) + ": waiting for another save in its folder");
            locked = lock->Lock(SaveLockWait());
        }
    } catch (const std::system_error&) {
        return nullptr;
    }
    if (!locked) {
        ThrowProxyError(ErrorCode::kWriteFile, file + ": another save in its folder did not end in time");
    }
    return lock;
}

void DropReadOnlyMark(ProxyDocument& document)
{
    FormsMetaDataMessage message = document.CopyMetaDataMessage();
    if (message.HasMetadata("READONLY")) {
        message.RemoveMetadata("READONLY");
        document.SetMetaDataMessage(message);
    }
}

} // namespace

std::string WriteMessageToFile(ProxyContext& context, const std::string& arguments)
{
    const std::optional<JsonUtil::Value> args = ParseArgumentsIfValid(arguments);
    if (!args || !args->is_object()) {
        return "";
    }
    // Nothing to save is no success: the browser would report a file written that is not.
    ProxyDocument& document = DocumentToWrite(context);
    const std::string path = JsonUtil::RequiredString(*args, "path", "SaveAs", __LINE__);
    const std::string file = JsonUtil::RequiredString(*args, "file", "SaveAs", __LINE__);
    const std::string target = JoinPaths(context.HomeFolder(), path, file);
    CheckPathTraversal(target);
    CheckBrowserWrite(target, true);

    FormatRequest request;
    request.format = ChosenFormat(*args, target);
    (void)LookupOutputFormat(request.format); // an unknown name: 50005
    RefuseFormatsThatCannotHoldTheMessage(request.format, document);
    request.customFile = JsonUtil::GetString(*args, "customFile", "");
    request.isDefault = JsonUtil::GetBool(*args, "customIsDefault", false);
    request.showToc = JsonUtil::GetBool(*args, "customShowTOC", true);
    request.binaryWithHeader = JsonUtil::GetBool(*args, "binaryWithHeader", true);

    // Another session (or program) wrote the file since this one opened or saved it: the save
    // would silently throw that work away. The user can save under another name.
    const auto refuseWrittenSince = [&] {
        if (WrittenSince(context.DocumentFileSeen(), target)) {
            ThrowProxyError(ErrorCode::kWriteFile,
                            file + ": the file changed since this session opened or saved it");
        }
    };
    refuseWrittenSince();

    DropReadOnlyMark(document);
    const std::string text = FormatMessageForFile(context, request);

    {
        // Checked again, and the file replaced and looked at, under one lock: another save between
        // the check and the replacement would be lost without a word.
        const std::unique_ptr<Fundus::Util::FolderLock> lock = LockFolderOf(target, file);
        refuseWrittenSince();
        // Checked once more as it is written, through its folder's descriptor.
        WriteAllowedFileText(target, text);
        context.DocumentFileSeen() = SeeFile(target);
    }
    // The recovery copy goes only once the new file is safely in place.
    context.DeleteAutoRecoverFile();
    context.DocumentFileName() = file;
    context.DocumentPath() = target;
    return "{}";
}

} // namespace TealProxy::ProxyFunctions
