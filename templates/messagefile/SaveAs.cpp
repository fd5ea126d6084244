#include "templates/messagefile/SaveAs.h"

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

namespace TealProxy::ProxyFunctions {

namespace {

// The format named by a "format" text, else the one the target's extension stands for.
std::string ChosenFormat(const JsonUtil::Value& arguments, const std::string& target)
{
    const auto found = arguments.find("format");
    if (found != arguments.end() && found->is_string()) {
        return JsonUtil::AsString(*found);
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
    if (WrittenSince(context.DocumentFileSeen(), target)) {
        ThrowProxyError(ErrorCode::kWriteFile,
                        file + ": the file changed since this session opened or saved it");
    }

    DropReadOnlyMark(document);
    const std::string text = FormatMessageForFile(context, request);

    // The recovery copy goes only once the new file is safely in place.
    // Checked once more as it is written, through its folder's descriptor.
    WriteAllowedFileText(target, text);
    context.DocumentFileSeen() = SeeFile(target);
    context.DeleteAutoRecoverFile();
    context.DocumentFileName() = file;
    context.DocumentPath() = target;
    return "{}";
}

} // namespace TealProxy::ProxyFunctions
