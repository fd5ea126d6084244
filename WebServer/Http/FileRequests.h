// The file requests of the front end: the web application's own files below the document root,
// files an engine left in the process's temporary folder, the files of a custom-mode stylesheet's
// folder and a session's custom-mode view. Every path is checked by RequestPath before any file is
// opened.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace dlib {
struct incoming_things;
struct outgoing_things;
} // namespace dlib

namespace TealProxy::HttpServer {

// Each of them answers 503 "Service Unavailable" for a file that cannot be opened or read for want
// of descriptors or memory (EMFILE, ENFILE, ENOMEM, std::bad_alloc), and says so in the log: the
// file is there, and the browser may try again.

// Serves the document root's file named by components[1..]. A missing or refused file answers
// 404 "Not Found", except the bare "favicon.ico", which answers 200 with an empty body.
void FileRequest(std::ostream& out, const std::vector<std::string>& components,
                 const dlib::incoming_things& request, dlib::outgoing_things& response);

// Serves the file of the process's temporary folder named by components[first..]; the query text
// exactly "download" makes it an attachment. A missing or refused file answers 404 "Not Found".
void SessionFileRequest(std::ostream& out, const std::vector<std::string>& components, std::size_t first,
                        const dlib::incoming_things& request, dlib::outgoing_things& response,
                        const std::string& query);

// Serves a custom-mode file named by components[first..] below Editor/TEALDir, or below the
// shared data folder's "shared" when that is not set; never an auto-recover copy. Without limited file access
// an empty first component asks for the absolute path of the components that follow, which only a loopback
// peer gets (WebServer/Access/AccessRules.h, rule 4). A missing or refused file answers 404 "Not Found".
void CustomFileRequest(std::ostream& out, const std::vector<std::string>& components, std::size_t first,
                       const dlib::incoming_things& request, dlib::outgoing_things& response);

// Whether a "custom" request's last component names the custom-mode view ("index.htm" or
// "index.xml"), which lives in the session's folder, rather than a file beside the stylesheet.
bool IsCustomModeView(const std::string& lastComponent);

// Serves the view file of that name from the session's temporary folder: each session sees only
// its own view. A missing file answers 404 "Not Found".
void CustomModeViewRequest(std::ostream& out, const std::string& sessionFolder, const std::string& name,
                           dlib::outgoing_things& response);

// The shared data folder (Shared/TEALData) with one trailing '.' removed; "" when unset.
std::string SharedDataFolder();
// The generated help pages: "help" below the shared data folder; "" without one.
std::string HelpFolder();

// Serves the file named by components below root, with the Content-Type of its extension; throws
// when it cannot be served. A file in an auto-recover folder (Editor/AutoRecoverPath, else
// "autorecover" below the editor data folder or the current folder) is refused whatever the root:
// the copies of every session's unsaved text are served by no route.
void ServeFileBelow(std::ostream& out, dlib::outgoing_things& response, const std::string& root,
                    const std::vector<std::string>& components);

} // namespace TealProxy::HttpServer
