// The file requests that may need a browser session: help pages (with the engine's placeholder
// page for a help page not generated yet) and the session's interface-text file.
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

class CallAdmission;
class Session;

// Serves the help file named by components[first..] below the shared data folder, where only its
// "help" folder is served: components[first] must be "help". Fewer than 6 components answer 400
// "Bad Request". When the file cannot be served, components 3, 4 and 5 name
// the session (id, key, incarnation) whose engine answers with a placeholder page for the last
// component, which passes through the request's admission as an API call's answer does.
void HelpFileRequest(std::ostream& out, std::vector<std::string> components, std::size_t first,
                     const dlib::incoming_things& request, dlib::outgoing_things& response,
                     CallAdmission& admission);

// The help file named by components[first..] below the shared data folder's "help" folder
// (components[first] must be "help"), into out; false where there is no such file to serve, for
// the placeholder page. A file that cannot be read for want of descriptors or memory answers 503.
bool ServeHelpFile(std::ostream& out, const std::vector<std::string>& components, std::size_t first,
                   dlib::outgoing_things& response);

// The document root's interface-text file for the browser's `languages`, into out. A missing file
// answers 404 "NotFound"; one that cannot be read for want of descriptors or memory, 503.
void ServeTranslation(const std::string& languages, std::ostream& out, dlib::outgoing_things& response);

// "translate.xml": the document root's interface-text file for the session's languages. The caller
// holds the session's API lock. A missing file answers 404 "NotFound".
void TranslateRequest(Session& session, std::ostream& out, const dlib::incoming_things& request,
                      dlib::outgoing_things& response);

} // namespace TealProxy::HttpServer
