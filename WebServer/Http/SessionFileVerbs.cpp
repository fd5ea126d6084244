#include "WebServer/Http/SessionFileVerbs.h"

#include "WebServer/Common/ContentTypes.h"
#include "WebServer/Common/FileServing.h"
#include "WebServer/Common/HttpException.h"
#include "WebServer/Http/FileRequests.h"
#include "WebServer/Http/RequestPath.h"
#include "WebServer/Http/ResourceShortage.h"
#include "WebServer/Sessions/CallAdmission.h"
#include "WebServer/Sessions/Session.h"
#include "WebServer/Sessions/SessionInput.h"
#include "base/config/FolderSettings.h"
#include "base/config/LanguageChoice.h"

#include <dlib/server/server_http.h>
#include <exception>
#include <mutex>
#include <sstream>

using TealConfig::SelectLanguageXmlFile;

namespace TealProxy::HttpServer {
namespace {

constexpr const char* kSource = "FileRequestQuillset";

} // namespace

// The help URLs the engines hand out name a page by its path below the shared data folder, which
// starts with the help folder "help": only that folder is served, never the rest of the data
// folder (the engine's catalogue, the editor data with every session's auto-recover copy).
bool ServeHelpFile(std::ostream& out, const std::vector<std::string>& components, std::size_t first,
                   dlib::outgoing_things& response)
{
    const std::string folder = HelpFolder();
    if (folder.empty() || components.size() <= first + 1 || components[first] != "help") {
        return false;
    }
    const std::vector<std::string> names(components.begin() + static_cast<std::ptrdiff_t>(first + 1),
                                         components.end());
    try {
        ServeFileBelow(out, response, folder, names);
        return true;
    } catch (const std::exception& error) {
        // Only a page that is not there (missing, refused, not a regular file) is the placeholder's.
        RefuseIfShortOfResources(error,
                                 {components.begin() + static_cast<std::ptrdiff_t>(first), components.end()});
        return false;
    }
}

namespace {

// The request's admission, through which the engine's placeholder page passes as HTML (an
// application error keeps its JSON type).
class HtmlAnswer final : public CallAdmission, public AnswerPassage
{
public:
    explicit HtmlAnswer(CallAdmission& admission) : admission_(admission) {}

    const std::string& Client() const override { return admission_.Client(); }
    void StepAside() noexcept override { admission_.StepAside(); }
    bool StepBack() override { return admission_.StepBack(); }
    std::optional<BodyReservation> MemoryBeyond(std::size_t bytes) override
    {
        return admission_.MemoryBeyond(bytes);
    }
    std::unique_ptr<HangupWatch> WatchHangup(std::function<void()> onHangup) override
    {
        return admission_.WatchHangup(std::move(onHangup));
    }
    AnswerPassage& Passage(std::ostream& out, dlib::outgoing_things& answer) override
    {
        to_ = &admission_.Passage(out, answer);
        answer_ = &answer;
        return *this;
    }

    void Begin(int status, std::size_t length) noexcept override
    {
        if (status == 200) {
            try {
                answer_->headers["Content-Type"] = ContentTypeHtml;
            } catch (const std::exception&) {
                // the page goes out as it is typed
            }
        }
        to_->Begin(status, length);
    }
    bool Pass(std::string_view bytes) noexcept override { return to_->Pass(bytes); }

private:
    CallAdmission& admission_;
    AnswerPassage* to_ = nullptr;
    dlib::outgoing_things* answer_ = nullptr;
};

} // namespace

void HelpFileRequest(std::ostream& out, std::vector<std::string> components, std::size_t first,
                     const dlib::incoming_things& request, dlib::outgoing_things& response,
                     CallAdmission& admission)
{
    if (components.size() < 6) {
        throw HttpExceptImpl(kSource, 25, "TealProxy::HttpServer::HelpFileRequest", true, 400, "Bad Request",
                             "");
    }
    if (ServeHelpFile(out, components, first, response)) {
        return;
    }
    // The page is not generated yet: the session named in the path asks its engine for a page that
    // says so. Id, key and incarnation come from the URL and are checked like any other.
    const std::optional<std::uint32_t> incarnation = ParseUnsigned32(components[5]);
    if (!IsValidSessionId(components[3]) || !incarnation) {
        throw HttpExceptImpl(kSource, 40, "TealProxy::HttpServer::HelpFileRequest", true, 400, "Bad Request",
                             "");
    }
    const std::string id = components[3];
    const std::string key = components[4];
    components.erase(components.begin() + 3, components.begin() + 6);
    std::uint32_t belongsTo = 0;
    const std::shared_ptr<Session> session =
        Session::get_session(id, key, *incarnation, response, admission, &belongsTo);

    dlib::incoming_things placeholder("", "", 0, 0);
    placeholder.queries["func"] = "getHelpPlaceholderMessage";
    placeholder.queries["args"] = components.back();
    HtmlAnswer html(admission);
    const CallSequence::Hold calls = session->holdCallsInTurn(html, belongsTo, response);
    session->callAPI(calls, out, placeholder, response, html);
}

void ServeTranslation(const std::string& languages, std::ostream& out, dlib::outgoing_things& response)
{
    try {
        const std::string path = SelectLanguageXmlFile(languages, GetDocumentRoot(), "translate");
        std::ostringstream buffer;
        CopyFileToStream(buffer, path);
        response.headers["Content-Type"] = "text/xml; charset=utf-8";
        out << buffer.str();
    } catch (const std::exception& error) {
        RefuseIfShortOfResources(error, {"translate.xml"});
        throw HttpExceptImpl("SessionRequest", 232, "TealProxy::HttpServer::Session::TranslateRequest", true,
                             404, "NotFound", "");
    }
}

void TranslateRequest(Session& session, std::ostream& out, const dlib::incoming_things& /*request*/,
                      dlib::outgoing_things& response)
{
    ServeTranslation(session.sessionLanguage(), out, response);
}

} // namespace TealProxy::HttpServer
