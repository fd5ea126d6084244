#include "templates/customview/CustomModeView.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/log/ProgramLog.h"
#include "platform/PathInside.h"
#include "proxy/ArgumentParsing.h"
#include "proxy/FileAccess.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/FileText.h"
#include "proxy/json/JsonUtil.h"
#include "proxy/json/ProxyError.h"
#include "proxy/output/FormatMessage.h"
#include "templates/customview/StylesheetTransform.h"
#include "templates/customview/ViewProcess.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

using TealConfig::GetConfigInt;
using TealConfig::GetFileName;

namespace TealProxy::ProxyFunctions {

namespace {

namespace fs = std::filesystem;

// A browser path made absolute: against the home folder, or against the editor data folder with
// limited file access or without a home folder. Joined as text, never by path replacement.
std::string ResolveUserPath(const ProxyContext& context, const std::string& path)
{
    if (path.empty() || path.front() == '/') {
        return path;
    }
    std::string base = context.HomeFolder();
    if (LimitedFileAccess() || base.empty()) {
        base = ProxyContext::GetEditorDataFolder();
    }
    std::error_code error;
    const fs::path absolute = base.empty() ? fs::current_path(error) : fs::absolute(base, error);
    return JoinPathPair(absolute.lexically_normal().string(), path);
}

// "zul/custom/" + the stylesheet's folder as the browser gave it + "/" + the view file's name.
std::string ViewReply(const std::string& stylesheet, const std::string& viewName)
{
    const std::size_t slash = stylesheet.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : stylesheet.substr(0, slash + 1);
    JsonUtil::Value reply = JsonUtil::Value::object();
    JsonUtil::SetString(reply, "message", "zul/custom/" + folder + viewName);
    return JsonUtil::Write(reply);
}

// Editor/XslTimeLimit, kept at half the engine time-out at most: a stylesheet that runs away ends
// with its own error while the front end still waits for the session.
std::chrono::milliseconds TransformTimeLimit()
{
    const int limit = GetConfigInt(ConfigKeys::XslTimeLimit, ConfigKeys::kXslTimeLimit);
    const int engine = GetConfigInt(ConfigKeys::EngineTimeout, ConfigKeys::kEngineTimeout);
    return std::chrono::seconds(std::clamp(limit, 1, std::max(engine / 2, 1)));
}

std::string RenderCustomModeView(ProxyContext& context)
{
    const std::string stylesheet = context.CustomModeStylesheet();
    if (stylesheet.empty()) {
        return "";
    }
    const std::string sheet = ResolveUserPath(context, stylesheet);
    const std::string cause = GetFileName(stylesheet);
    const fs::path& folder = context.TempSessionDir();
    // Runs in the view's own process: what it parses or changes of the document stays there.
    const std::string name = CustomView::MakeViewApart(folder, TransformTimeLimit(), cause, [&] {
        FormatRequest request;
        request.format = "custommodexml";
        request.collapsedCopy = true;
        FormatFlags flags;
        return CustomView::TransformWithStylesheet(FormatMessageAs(context, request, flags), sheet, cause);
    });
    if (name.empty()) {
        return "";
    }
    const std::string path = JoinPathPair(folder.string(), name);
    if (path != context.CustomModeFilePath()) {
        context.DeleteCustomModeFile(); // one view per session: an earlier one of the other kind goes
        context.CustomModeFilePath() = path;
    }
    return ViewReply(stylesheet, name);
}

} // namespace

std::string ApplyXsl(ProxyContext& context, const std::string& arguments)
{
    if (!context.CurrentDocument()) {
        ProgramLog::Log("applyXsl: no message is open");
        ProxyContext::ThrowError(ErrorCode::kCustomModeXml, "no message is open");
    }
    const std::optional<JsonUtil::Value> args = ParseArgumentsIfValid(arguments);
    if (!args || !args->is_object() || !JsonUtil::HasMember(*args, "path")) {
        return "";
    }
    std::string given = JsonUtil::RequiredString(*args, "path", "CustomMode", __LINE__);
    std::replace(given.begin(), given.end(), '\\', '/');
    const std::string resolved = ResolveUserPath(context, given);

    if (LimitedFileAccess() && !Platform::ResolvedPathLiesIn(resolved, ProxyContext::GetEditorDataFolder())) {
        ProgramLog::Log("applyXsl: Access denied on attempt to open file outside TealDir '" +
                        GetFileName(resolved) + "'.");
        ProxyContext::ThrowError(ErrorCode::kFileOperation, GetFileName(given));
    }
    if (LimitedFileAccess()) {
        // The data folder also holds what no browser may read or probe (every session's unsaved
        // copy in the auto-recover folder): refused before the file is looked for.
        CheckPathTraversal(resolved);
    }
    std::error_code error;
    if (resolved.empty() || !fs::exists(resolved, error) || fs::is_directory(resolved, error)) {
        ProgramLog::Log("applyXsl: Unable to load stylesheet '" + GetFileName(given) + "'.");
        ProxyContext::ThrowError(ErrorCode::kReadFile, GetFileName(given));
    }
    context.CustomModeStylesheet() = given;
    return RenderCustomModeView(context);
}

std::string GetCustomModeView(ProxyContext& context, const std::string& /*arguments*/)
{
    // The view needs a document; without one there is nothing to show.
    if (!context.CurrentDocument()) {
        return "";
    }
    return RenderCustomModeView(context);
}

std::string CleanUpCustomMode(ProxyContext& context, const std::string& /*arguments*/)
{
    context.DeleteCustomModeFile();
    return "";
}

} // namespace TealProxy::ProxyFunctions
