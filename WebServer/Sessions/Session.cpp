// Construction, set-up and end of a session.
#include "WebServer/Sessions/Session.h"

#include "WebServer/Access/ServerShares.h"
#include "WebServer/Common/Terminate.h"
#include "WebServer/RunModes/ProcessSettings.h"
#include "WebServer/Sessions/SessionClock.h"
#include "WebServer/Sessions/SessionEnvironment.h"
#include "base/log/ProgramLog.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace TealProxy::HttpServer {
namespace {

std::atomic<int> liveSessions{0};

void LogSessionEvent(const std::string& sessionId, const std::string& text)
{
    if (ProgramLog::DebugLevel() >= 1) {
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(sessionId) + text);
    }
}

// The session's own folder, private to this user. An existing one is used as it is.
void CreateSessionFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::system_error(errno, std::generic_category(), "Unable to create session folder " + folder);
    }
}

void RemoveSessionFolder(const std::string& folder) noexcept
{
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

} // namespace

int LiveSessionCount()
{
    return liveSessions.load();
}

Session::Session(std::string cookieName, std::string key, std::string idText, std::string languageList,
                 std::string clientAddress, bool limitedFileAccess, bool isLocalhost)
    : cookieName_(std::move(cookieName)), sessionKey_(std::move(key)), sessionIdText_(std::move(idText)),
      clientAddress_(std::move(clientAddress)),
      replies_(sessionIdText_, ReplyBounds{Access::MaxQueuedAnswers(), Access::MaxQueuedAnswerBytes(),
                                           &Access::BodyMemory(), clientAddress_}),
      sessionLanguage_(std::move(languageList)), deadline_(tickClock())
{
    // Without a process temporary folder (never the case once the program has started) there is
    // no session folder either: a folder named by the key alone would land in the current folder.
    if (!ProcessSettings::temporaryFolder.empty()) {
        sessionFolder_ = (ProcessSettings::temporaryFolder / sessionKey_).string();
    }
    LogSessionEvent(sessionIdText_, "session created");
    if (!sessionFolder_.empty()) {
        CreateSessionFolder(sessionFolder_);
    }

    Dispatcher::EngineSessionSettings settings;
    settings.sessionId = sessionIdText_;
    settings.sessionKey = sessionKey_;
    settings.languageList = sessionLanguage_;
    settings.isLocalhost = isLocalhost;
    settings.limitedFileAccess = limitedFileAccess;
    settings.helpProtected = false;
    if (Environment().engineTimeout) {
        settings.exchangeTimeout = Environment().engineTimeout();
    }
    settings.sessionFolder = sessionFolder_;
    settings.processTemporaryFolder = ProcessSettings::temporaryFolder.string();
    try {
        engine_ = Environment().makeEngine(*this, settings);
    } catch (...) {
        RemoveSessionFolder(sessionFolder_);
        throw;
    }
    ++liveSessions;
}

Session::~Session()
{
    RemoveSessionFolder(sessionFolder_);
    if (autoRecoverThread_.valid()) {
        autoRecoverThread_.wait();
    }
    LogSessionEvent(sessionIdText_, "session destroyed");
    engine_.reset();
    // The destructor may run under the table lock, so the table itself is not consulted.
    if (--liveSessions == 0 && ProcessSettings::standalonePort > 0) {
        Terminate("No More Sessions");
    }
}

std::string Session::description() const
{
    // The key is the session's secret: error texts and the log show only its beginning.
    return "Session(" + std::to_string(::gettid()) + ", magic=\"" + sessionKey_.substr(0, 4) + "...\")";
}

void Session::initialise(dlib::outgoing_things& answer)
{
    for (const auto& [name, value] : Environment().engineOptions()) {
        engine_->setOption(name, value);
    }
    engine_->setOption("@sessionId", sessionIdText_);
    engine_->setOption("@incarnation", "1");
    answer.headers["Zul-SessionId"] = sessionIdText_;
    answer.headers["Zul-IncarnationNo"] = "1";
}

std::string Session::sessionLanguage() const
{
    std::lock_guard lock(languageLock_);
    return sessionLanguage_;
}

void Session::setSessionLanguage(const std::string& languageList)
{
    std::lock_guard lock(languageLock_);
    sessionLanguage_ = languageList;
}

} // namespace TealProxy::HttpServer
