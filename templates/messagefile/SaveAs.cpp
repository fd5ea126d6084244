#include "templates/messagefile/SaveAs.h"

#include "platform/FileIdentity.h"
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
#include "templates/messagefile/SaveLock.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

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

// The read-only hint goes with a save: the written file no longer carries it, and the document
// drops it once the file is in place. Taken out for the formatting; its value, when it was there.
std::optional<std::string> TakeReadOnlyMark(ProxyDocument& document)
{
    FormsMetaDataMessage message = document.CopyMetaDataMessage();
    if (!message.HasMetadata("READONLY")) {
        return std::nullopt;
    }
    std::optional<std::string> mark = message.GetMetadata("READONLY");
    message.RemoveMetadata("READONLY");
    document.SetMetaDataMessage(message);
    return mark;
}

// A save that did not write leaves the document as it was.
void PutBackReadOnlyMark(ProxyDocument& document, const std::optional<std::string>& mark)
{
    if (mark) {
        FormsMetaDataMessage message = document.CopyMetaDataMessage();
        message.SetMetadata("READONLY", *mark);
        document.SetMetaDataMessage(message);
    }
}

// With a home folder every path is taken below it, an absolute one too: a folder that is not
// there is named with that rule, so that "/etc" does not read as the server's own.
void RequireFolderBelowHome(const ProxyContext& context, const std::string& target, const std::string& path,
                            const std::string& file)
{
    std::error_code error;
    if (context.HomeFolder().empty() ||
        std::filesystem::is_directory(std::filesystem::path(target).parent_path(), error)) {
        return;
    }
    const std::string folder = JoinPathPair(path, std::filesystem::path(file).parent_path().string());
    ThrowProxyError(ErrorCode::kWriteFile,
                    "there is no folder \"" + folder +
                        "\" in the home folder: every path, an absolute one too, is taken below it");
}

// Another session (or program) wrote the file since this one opened or saved it: the save would
// silently throw that work away. The user can save under another name, and is told so.
void RefuseWrittenSince(ProxyContext& context, const std::string& target, const std::string& file)
{
    if (WrittenSince(context.DocumentFileSeen(), target)) {
        ThrowProxyError(ErrorCode::kWriteFile, file + ": the file changed since this session opened or saved "
                                                      "it; save under another name to keep both");
    }
}

[[noreturn]] void RefuseNameTaken(const std::string& file)
{
    ThrowProxyError(ErrorCode::kWriteFile, file + ": someone else saved a file under this name meanwhile; "
                                                  "nothing was written: save under another name");
}

bool IsBlank(UChar32 c)
{
    return u_isUWhiteSpace(c) != 0;
}

// Blanks around a name are slips of typing, never meant: a name of blanks before its extension
// ("   .vmf") would save a file no listing shows as named, and a blank after it ("x.ad3 ") hides
// the extension it was meant to have.
void RequireNameToSave(const std::string& file)
{
    const icu::UnicodeString name = icu::UnicodeString::fromUTF8(file);
    const int32_t last = name.moveIndex32(name.length(), -1);
    if (!name.isEmpty() && IsBlank(name.char32At(last))) {
        ThrowProxyError(ErrorCode::kBadArgument, "file: \"" + file + "\" ends in a blank", "file");
    }
    const std::string stem = std::filesystem::path(file).filename().stem().string();
    const icu::UnicodeString stemText = icu::UnicodeString::fromUTF8(stem);
    bool onlyBlanks = !stemText.isEmpty();
    for (int32_t at = 0; at < stemText.length() && onlyBlanks; at = stemText.moveIndex32(at, 1)) {
        onlyBlanks = IsBlank(stemText.char32At(at));
    }
    if (onlyBlanks) {
        ThrowProxyError(ErrorCode::kBadArgument,
                        "file: \"" + file + "\" has no name before its extension, only blanks", "file");
    }
}

// Checked again, and the file put in place and looked at, under the file's lock: another save
// between the checks and the replacement would be lost without a word. The file found at the
// name is replaced only while it is still the one this save may replace; a free name is only
// created, while it is still free (checked once more as it is written, through its folder's
// descriptor).
void PutInPlace(ProxyContext& context, const std::string& target, const std::string& file,
                const std::optional<Platform::FileIdentity>& replaced, const std::string& text)
{
    const SaveLock lock(target, file);
    RefuseWrittenSince(context, target, file);
    if (Platform::IdentityOf(target) != replaced) {
        RefuseNameTaken(file);
    }
    if (replaced) {
        WriteAllowedFileText(target, text);
    } else if (!CreateAllowedFileText(target, text)) {
        RefuseNameTaken(file);
    }
    context.DocumentFileSeen() = SeeFile(target);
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
    RequireNameToSave(file);
    const std::string target = JoinPaths(context.HomeFolder(), path, file);
    CheckPathTraversal(target);
    // What this save may replace, as the session was told of the name or finds it as the save
    // begins, before any other check: a file saved there meanwhile by someone else (a new name
    // taken first, above all) is theirs, however long this save takes to reach its write.
    const std::optional<Platform::FileIdentity> replaced = FileToReplace(context.LookedFiles(), target);
    CheckBrowserWrite(target, true);

    FormatRequest request;
    request.format = ChosenFormat(*args, target);
    (void)LookupOutputFormat(request.format); // an unknown name: 50005
    RefuseFormatsThatCannotHoldTheMessage(request.format, document);
    request.customFile = JsonUtil::GetString(*args, "customFile", "");
    request.isDefault = JsonUtil::GetBool(*args, "customIsDefault", false);
    request.showToc = JsonUtil::GetBool(*args, "customShowTOC", true);
    request.binaryWithHeader = JsonUtil::GetBool(*args, "binaryWithHeader", true);

    RefuseWrittenSince(context, target, file);
    RequireFolderBelowHome(context, target, path, file);
    context.LookedFiles().clear();

    const std::optional<std::string> mark = TakeReadOnlyMark(document);
    try {
        PutInPlace(context, target, file, replaced, FormatMessageForFile(context, request));
    } catch (...) {
        PutBackReadOnlyMark(document, mark);
        throw;
    }
    // The recovery copy goes only once the new file is safely in place.
    context.DeleteAutoRecoverFile();
    context.DocumentFileName() = file;
    context.DocumentPath() = target;
    return "{}";
}

} // namespace TealProxy::ProxyFunctions
