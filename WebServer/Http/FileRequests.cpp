#include "WebServer/Http/FileRequests.h"

#include "WebServer/Access/AccessRules.h"
#include "WebServer/Common/FileServing.h"
#include "WebServer/Common/HttpException.h"
#include "WebServer/Common/TextHelpers.h"
#include "WebServer/EngineLink/EngineProcess.h"
#include "WebServer/Http/AnswerSending.h"
#include "WebServer/Http/RequestPath.h"
#include "WebServer/Http/ResourceShortage.h"
#include "WebServer/RunModes/ProcessSettings.h"
#include "base/config/DataFolder.h"
#include "base/config/EditorFolders.h"
#include "base/config/FolderSettings.h"
#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"
#include "platform/PathInside.h"

#include <dlib/server/server_http.h>
#include <exception>
#include <filesystem>
#include <new>
#include <sstream>
#include <stdexcept>
#include <system_error>

using TealConfig::GetDataFolderPath;

namespace TealProxy::HttpServer {
namespace {

std::vector<std::string> From(const std::vector<std::string>& components, std::size_t first)
{
    if (first >= components.size()) {
        return {};
    }
    return {components.begin() + static_cast<std::ptrdiff_t>(first), components.end()};
}

// A folder the engines name, taken against the folder they work in.
std::string AsTheEnginesTakeIt(const std::string& folder)
{
    if (folder.empty() || folder.front() == '/') {
        return folder;
    }
    return (std::filesystem::path(EngineWorkingFolder(CurrentEngineLaunchSettings())) / folder).string();
}

// Where the engines of this front end keep every session's auto-recover copy.
std::string AutoRecoverFolder()
{
    return AsTheEnginesTakeIt(TealConfig::AutoRecoverFolder(ProcessSettings::limitedFileAccess));
}

} // namespace

std::string HelpFolder()
{
    const std::string data = SharedDataFolder();
    return data.empty() ? std::string() : data + "/help";
}

std::string SharedDataFolder()
{
    std::string folder = GetDataFolderPath();
    if (!folder.empty() && folder.back() == '.') {
        folder.pop_back();
    }
    return folder;
}

// The connection sends the file from its descriptor after the head (AnswerSending.h); without a
// connection to hand it to, it is read into a buffer first, so that a failure half-way leaves
// nothing in the answer. No route serves another session's unsaved text: a file in an
// auto-recover folder is refused wherever the root lies.
void ServeFileBelow(std::ostream& out, dlib::outgoing_things& response, const std::string& root,
                    const std::vector<std::string>& components)
{
    std::string path = root;
    for (const std::string& name : components) {
        path += "/" + name;
    }
    if (Platform::ResolvedPathLiesIn(path, AutoRecoverFolder())) {
        throw std::runtime_error("Refused path");
    }
    std::string contentType;
    TealProxy::UniqueFd file = OpenFileBelowRoot(contentType, root, components);
    if (!SendFileInstead(file)) {
        std::ostringstream buffer;
        CopyOpenFileToStream(buffer, file);
        out << buffer.str();
    }
    response.headers["Content-Type"] = contentType;
}

void FileRequest(std::ostream& out, const std::vector<std::string>& components,
                 const dlib::incoming_things& /*request*/, dlib::outgoing_things& response)
{
    const std::vector<std::string> names = From(components, 1);
    try {
        ServeFileBelow(out, response, GetDocumentRoot(), names);
    } catch (const std::exception& error) {
        RefuseIfShortOfResources(error, names);
        std::string joined;
        JoinPath(joined, names);
        if (joined == "favicon.ico") {
            return;
        }
        // Said in words: a missing start page is the usual case (the browser pages are installed
        // apart from the program).
        ProgramLog::Log("Not found (404): no file \"" + ProgramLog::LoggedText(joined) +
                        "\" in the document root " +
                        std::filesystem::absolute(GetDocumentRoot()).lexically_normal().string());
        throw HttpExceptImpl("FileRequestQuillset", 77, "TealProxy::HttpServer::FileRequest", false, 404,
                             "Not Found", "");
    }
}

void SessionFileRequest(std::ostream& out, const std::vector<std::string>& components, std::size_t first,
                        const dlib::incoming_things& /*request*/, dlib::outgoing_things& response,
                        const std::string& query)
{
    try {
        ServeFileBelow(out, response, ProcessSettings::temporaryFolder.string(), From(components, first));
        if (query == "download") {
            response.headers["Content-Disposition"] = "attachment";
        }
    } catch (const std::exception& error) {
        RefuseIfShortOfResources(error, From(components, first));
        throw HttpExceptImpl("FileRequestQuillset", 61, "TealProxy::HttpServer::SessionFileRequest", true,
                             404, "Not Found", "");
    }
}

void CustomFileRequest(std::ostream& out, const std::vector<std::string>& components, std::size_t first,
                       const dlib::incoming_things& request, dlib::outgoing_things& response)
{
    try {
        std::vector<std::string> names = From(components, first);
        // The stylesheets' folder: the editor data folder a server's engines have, in a console too
        // (whose engines have none unless Editor/TEALDir names one).
        std::string folder = AsTheEnginesTakeIt(TealConfig::EditorDataFolder(true));
        // "/zul/custom//home/u/xsl/index.htm" names the absolute /home/u/xsl/index.htm: a stylesheet
        // folder outside the data folders. Any file of the machine is reachable that way, so it is
        // served only to this machine's own loopback connections and never with limited access.
        if (!names.empty() && names.front().empty() && Access::MayNameAbsolutePath(request)) {
            names.erase(names.begin());
            folder = "/";
        }
        ServeFileBelow(out, response, folder, names);
    } catch (const std::exception& error) {
        RefuseIfShortOfResources(error, From(components, first));
        throw HttpExceptImpl("FileRequestQuillset", 101, "TealProxy::HttpServer::CustomFileRequest", true,
                             404, "Not Found", "");
    }
}

bool IsCustomModeView(const std::string& lastComponent)
{
    return lastComponent == "index.htm" || lastComponent == "index.xml";
}

void CustomModeViewRequest(std::ostream& out, const std::string& sessionFolder, const std::string& name,
                           dlib::outgoing_things& response)
{
    try {
        ServeFileBelow(out, response, sessionFolder, {name});
    } catch (const std::exception& error) {
        RefuseIfShortOfResources(error, {name});
        throw HttpExceptImpl("FileRequestQuillset", __LINE__, "TealProxy::HttpServer::CustomModeViewRequest",
                             true, 404, "Not Found", "");
    }
}

} // namespace TealProxy::HttpServer
