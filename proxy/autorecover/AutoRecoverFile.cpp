/*
 * Saves the current document of a ProxyContext to an auto-recover file and picks the names of such
 * files. SaveAutoRecoverFile reads the context's changed flag, document, folder and document path.
 * It keeps the chosen path by reference in the context's stored auto-recover path, so a name
 * picked once is reused by later saves. A new name comes from the document's own path when that
 * file already lies in the folder, else from UniqueFilePath. The document is then formatted by the
 * extension of that path and written, and the changed flag is cleared only after a successful
 * write.
 */
#include "proxy/autorecover/AutoRecoverFile.h"

#include "proxy/json/JsonUtil.h"
#include "proxy/json/ProxyException.h"
#include "base/config/ConfigFacade.h"
#include "base/log/ProgramLog.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/FileText.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/output/FormatMessage.h"
#include "proxy/output/OutputFormat.h"

#include <boost/format.hpp>
#include <filesystem>
#include <system_error>

using TealConfig::GetFileName;

namespace TealProxy::ProxyFunctions {

namespace fs = std::filesystem;

namespace {

// The name's last component; a name that could leave the folder stands for the default.
fs::path ConfinedName(const std::string& name)
{
    // Only the last component survives: "../../x.tlx" gives "x.tlx", while "a/.." gives ".." and
    // so falls back to the default.
    fs::path last = fs::path(name).filename();
    if (last.empty() || last == "." || last == "..") {
        return "default.tlx";
    }
    return last;
}

// A path counts as taken when anything is there, a dangling link included, since symlink_status
// does not follow the link; a path that cannot be examined counts as free.
bool Occupied(const fs::path& path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return !error && fs::exists(status);
}

// The text of a failure for the log line.
std::string FailureText(const std::exception& error)
{
    // A ProxyException carries JSON, so its "errorMessage" field is logged; a missing field gives
    // "", and JSON that does not parse is logged as it stands.
    if (const auto* proxyError = dynamic_cast<const ProxyException*>(&error)) {
        try {
            return JsonUtil::Parse(proxyError->Json()).value("errorMessage", std::string());
        } catch (const std::exception&) {
            return proxyError->Json();
        }
    }
    return error.what();
}

// Raises filesystem_error when the two paths cannot be compared, for example when one of them does
// not exist; the save's catch turns that into a logged failure.
bool SameFolder(const fs::path& first, const fs::path& second)
{
    std::error_code error;
    const bool same = fs::equivalent(first, second, error);
    if (error) {
        throw fs::filesystem_error("Unable to compare folders", first, second, error);
    }
    return same;
}

// Makes the folder when it is missing. A failure is logged; the save then fails on its own.
void MakeFolder(const std::string& folder)
{
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (error || !fs::exists(status)) {
        // create_directories also answers false without an error when nothing had to be made, so
        // only a set error code is logged.
        if (!fs::create_directories(folder, error) && error) {
            ProgramLog::Log("Unable to create auto recover folder: " + GetFileName(folder) +
                            ". Error: " + error.message());
        }
    }
}

} // namespace

std::string UniqueFilePath(const std::string& folder, const std::string& name, const std::string& extension,
                           const std::string& tag)
{
    const std::string stem = ConfinedName(name).stem().string();
    const fs::path base = fs::path(folder) / stem;
    // With base "/f/order", tag "7" and ".tlx" the first candidate is "/f/order(7).tlx"; when it
    // is taken, the loop tries "/f/order(7)(1).tlx", then "(2)", and so on.
    fs::path candidate = (boost::format("%1%(%2%)%3%") % base.string() % tag % extension).str();
    for (int n = 1; Occupied(candidate); ++n) {
        candidate = (boost::format("%1%(%2%)(%3%)%4%") % base.string() % tag % n % extension).str();
    }
    return candidate.string();
}

bool RemoveFileIfNamed(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    std::error_code error;
    // remove answers false with no error when there was no file, so the result is true only when a
    // file really went away.
    return fs::remove(path, error) && !error;
}

std::pair<std::string, bool> SaveAutoRecoverFile(ProxyContext& context, const std::string& sessionId)
{
    // Returning before MakeFolder means the folder is not created until there is something to
    // save.
    if (!context.Changed()) {
        return {"", true};
    }
    const auto& document = context.CurrentDocument();
    if (!document) {
        context.SetChanged(false);
        // With no document, the flag is cleared without writing, and the answer carries whatever
        // path was stored, "" when none was.
        return {context.AutoRecoverFilePath(), true};
    }
    const std::string extension = document->Root() != nullptr ? ".xml" : ".tlx";
    std::string& stored = context.AutoRecoverFilePath();
    // The folder must exist before SameFolder compares it, or the comparison would fail on the
    // missing folder.
    MakeFolder(context.AutoRecoverFolder());
    try {
        if (!stored.empty() && stored.find_first_of(extension) != std::string::npos) {
            RemoveFileIfNamed(stored);
            // Only the extension changes, so "default(12)(1).tlx" becomes "default(12)(1).xml" and
            // keeps its counter.
            stored = fs::path(stored).replace_extension(extension).string();
        } else if (stored.empty()) {
            const std::string& documentPath = context.DocumentPath();
            const std::string& folder = context.AutoRecoverFolder();
            if (!documentPath.empty() && SameFolder(fs::path(documentPath).parent_path(), folder)) {
                stored = documentPath;
            } else {
                const std::string& name = context.DocumentFileName();
                stored = UniqueFilePath(folder, name.empty() ? "default.tlx" : name, extension, sessionId);
            }
        }
        FormatRequest request;
        // The output format is chosen from the stored path's extension, so ".xml" and ".tlx" paths
        // give different texts.
        request.format = FormatFromExtension(stored, false);
        request.showToc = true;
        request.keepTree = true;
        FormatFlags flags;
        const std::string text = FormatMessageAs(context, request, flags);
        WriteFileText(stored, text);
    } catch (const std::exception& error) {
        ProgramLog::WriteLogLine("Unable to save auto recover file: " + GetFileName(stored) + ". (" +
                                 FailureText(error) + " )");
        // stored keeps the name chosen before the failure, so a retry writes to the same path
        // unless the extension changes.
        return {"", true};
    }
    context.SetChanged(false);
    return {stored, true};
}

} // namespace TealProxy::ProxyFunctions
