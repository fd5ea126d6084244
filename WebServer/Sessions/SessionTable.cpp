// The session table: creation, re-attachment and lookup of the session of a request, and the ends
// of a session.
#include "WebServer/Sessions/SessionTable.h"

#include "WebServer/Access/AccessRules.h"
#include "WebServer/Access/ServerShares.h"
#include "WebServer/Common/HttpException.h"
#include "WebServer/Common/RequestHelpers.h"
#include "WebServer/Common/TextHelpers.h"
#include "WebServer/RunModes/ProcessSettings.h"
#include "WebServer/Sessions/EndedSessions.h"
#include "WebServer/Sessions/SessionEnvironment.h"
#include "WebServer/Sessions/SessionInput.h"
#include "base/log/ProgramLog.h"
#include "base/log/SystemLog.h"
#include "platform/RandomNames.h"

#include <algorithm>
#include <boost/format.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

using SystemLog::syslog_printf;

namespace TealProxy::HttpServer {
namespace {

constexpr const char* kCreateFunction = "TealProxy::HttpServer::Session::create_session";
constexpr const char* kGetFunction = "TealProxy::HttpServer::Session::get_session";
// The engine's database path must fit a socket address of its own.
constexpr std::size_t kMaxEngineDataFolderLength = 104;

// The query value of name, or nothing when absent.
std::optional<std::string> Query(const dlib::incoming_things& request, const std::string& name)
{
    const auto found = request.queries.find(name);
    if (found == request.queries.end()) {
        return std::nullopt;
    }
    return found->second;
}

[[noreturn]] void BadValue(const char* function, int line, const std::string& name)
{
    // The value itself is not repeated: it came from outside and may hold anything.
    throw HttpExceptImpl(__FILE__, line, function, true, 400, std::string("Invalid "), name);
}

// Whether the request's Cookie header names the cookie more than once.
bool CookieRepeated(const dlib::incoming_things& request, const std::string& name)
{
    const auto header = request.headers.find("Cookie");
    if (header == request.headers.end()) {
        return false;
    }
    const std::string prefix = name + "=";
    std::size_t count = 0;
    std::istringstream pairs(header->second);
    for (std::string pair; std::getline(pairs, pair, ';');) {
        Trim(pair, 3);
        count += pair.starts_with(prefix) ? 1 : 0;
    }
    return count > 1;
}

// The request cookie of that name, trimmed, or nothing when absent. A cookie sent twice under the
// name (one with another path or domain, which a page of another port of this host may have set)
// leaves the key in doubt: 400 rather than either of them.
std::optional<std::string> Cookie(const dlib::incoming_things& request, const std::string& name,
                                  const char* function)
{
    if (CookieRepeated(request, name)) {
        BadValue(function, __LINE__, name);
    }
    const auto found = request.cookies.find(name);
    if (found == request.cookies.end()) {
        return std::nullopt;
    }
    std::string value = found->second;
    Trim(value, 3);
    return value;
}

void SetSessionCookie(dlib::outgoing_things& answer, const Session& session)
{
    answer.headers["Set-Cookie"] = UrlEncode(session.cookieName()) + "=" + UrlEncode(session.sessionKey()) +
                                   "; Path=/; HttpOnly; SameSite=Strict";
}

void LogDebug(int level, const std::string& context, const std::string& text)
{
    if (ProgramLog::DebugLevel() >= level) {
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(context) + text);
    }
}

// A change to a session named by its cookie alone is taken only on a request the browser marked
// same-origin: a link opened from outside the browser carries the cookie, not the key.
void RequireKeyUnlessSameOrigin(const dlib::incoming_things& request, const char* function, int line)
{
    if (!Access::MayChangeByCookieAlone(request)) {
        ProgramLog::Log("request refused (403): a change named by the session cookie alone, on a request "
                        "the browser did not mark same-origin");
        throw HttpExceptImpl(__FILE__, line, function, false, 403, std::string("Forbidden"));
    }
}

// Why a request's key and id (none: the key alone) name no session in the table: the key is
// another session's, the session ended with its engine (its requests are told that), or no session
// has the key (it timed out or was ended, or the server was restarted).
struct MissingSession
{
    std::string reason;               // for the log
    std::optional<std::string> ended; // the answer's text for a session that ended with its engine
};

// The caller holds the table lock.
MissingSession WhyMissing(const SessionTable& table, const std::string& id, const std::string& key)
{
    const std::string named = id.empty() ? std::string("without a session id") : "with session id " + id;
    if (table.sessions.contains(key)) {
        return {"the session key given " + named + " is another session's", std::nullopt};
    }
    if (std::optional<std::string> ended = id.empty() ? std::nullopt : EndedSessionText(key, id)) {
        return {"session " + id + " has ended: its engine was lost", std::move(ended)};
    }
    return {"no session has the key given " + named +
                " (it timed out or was ended, or the server was restarted)",
            std::nullopt};
}

// 404 for a request that names no session, logged with why; called with no table lock held (the
// log's lock may wait).
[[noreturn]] void SessionGone(const MissingSession& missing, const char* function = kGetFunction)
{
    LogRefusal(404, missing.reason);
    throw HttpExceptImpl(__FILE__, __LINE__, function, false, 404, missing.ended.value_or(kSessionGoneText));
}

// The session of that id and key, looked up under the table lock alone, then checked against the
// incarnation (0 resets it) with no table lock held: a reset waits for the session's running call,
// with the request's admission (given with every incarnation). A key names one session only: given
// with another session's id it finds nothing. belongsTo (when given) learns the incarnation the
// request belongs to.
std::shared_ptr<Session> FindSession(const std::string& id, const std::string& key,
                                     std::optional<std::uint32_t> incarnation, dlib::outgoing_things& answer,
                                     CallAdmission* admission, std::uint32_t* belongsTo = nullptr)
{
    std::shared_ptr<Session> session;
    std::optional<MissingSession> missing;
    {
        SessionTable& table = Sessions();
        std::lock_guard lock(table.tableLock);
        const auto found = table.sessions.find(key);
        if (found == table.sessions.end() || !found->second->hasId(id)) {
            missing = WhyMissing(table, id, key);
        } else {
            session = found->second;
        }
    }
    if (missing) {
        SessionGone(*missing);
    }
    std::uint32_t belongs = 0;
    if (!incarnation) {
        belongs = session->incarnation();
    } else if (*incarnation == 0) {
        if (admission == nullptr) {
            throw std::logic_error("a reset without the request's admission");
        }
        belongs = resetSession(*session, "", answer, "", *admission);
    } else if (*incarnation != session->incarnation()) {
        session->refuseIncarnation(*incarnation, "was re-attached by another window", answer);
    } else {
        belongs = *incarnation;
    }
    if (belongsTo != nullptr) {
        *belongsTo = belongs;
    }
    return session;
}

// Takes the session out of the table unless another one has replaced it there.
void RemoveFromTable(const Session& session)
{
    SessionTable& table = Sessions();
    std::lock_guard lock(table.tableLock);
    const auto found = table.sessions.find(session.sessionKey());
    if (found != table.sessions.end() && found->second.get() == &session) {
        table.sessions.erase(found);
    }
}

// The mark of a key whose session is starting: taken under the table lock, it keeps the key from
// being drawn again; Publish enters the session and drops the mark at once, and a start that fails
// drops the mark alone.
class StartReservation
{
public:
    // The caller holds the table lock and has found the key neither in the table nor starting.
    StartReservation(SessionTable& table, std::string key) : table_(table), key_(std::move(key))
    {
        table_.starting.insert(key_);
    }
    StartReservation(const StartReservation&) = delete;
    StartReservation& operator=(const StartReservation&) = delete;
    ~StartReservation()
    {
        if (!published_) {
            std::lock_guard lock(table_.tableLock);
            table_.starting.erase(key_);
        }
    }

    void Publish(const std::shared_ptr<Session>& session)
    {
        std::lock_guard lock(table_.tableLock);
        table_.sessions.emplace(key_, session);
        table_.starting.erase(key_);
        published_ = true;
    }

private:
    SessionTable& table_;
    std::string key_;
    bool published_ = false;
};

} // namespace

SessionTable& Sessions()
{
    static SessionTable table;
    return table;
}

std::shared_ptr<Session> Session::create_session(const dlib::incoming_things& request,
                                                 dlib::outgoing_things& answer, CallAdmission& admission)
{
    SessionTable& table = Sessions();

    const bool noCookie = Query(request, "noCookie") == std::optional<std::string>("true");

    const std::optional<std::string> givenId = Query(request, "SessionId");
    if (givenId && !IsValidSessionId(*givenId)) {
        BadValue(kCreateFunction, __LINE__, "SessionId");
    }
    // A browser's key only re-attaches the session that has it; it never becomes a new session's key,
    // or a page that chose one (or planted it as a cookie) would know the key of a session it did not
    // start. The cookie is read only for the id it is named after, and not with "noCookie".
    std::optional<std::string> givenKey = Query(request, "SessionKey");
    if (!givenKey && givenId && !noCookie) {
        givenKey = Cookie(request, sessionCookiePrefix + *givenId, kCreateFunction);
        // Re-attaching resets the session.
        if (givenKey) {
            RequireKeyUnlessSameOrigin(request, kCreateFunction, __LINE__);
        }
    }
    if (givenId && !givenKey) {
        throw HttpExceptImpl(__FILE__, __LINE__, kCreateFunction, true, 400,
                             std::string("Missing session cookie"));
    }
    if (givenKey && !IsValidSessionKey(*givenKey)) {
        BadValue(kCreateFunction, __LINE__, "SessionKey");
    }

    const std::string languageList = RequestLanguage(request);

    if (givenKey) {
        std::shared_ptr<Session> existing;
        std::string idText;
        std::optional<MissingSession> missing;
        bool idInUse = false;
        {
            std::lock_guard lock(table.tableLock);
            const auto found = table.sessions.find(*givenKey);
            if (givenId) {
                // The key goes with the id it is re-attached under. An id another session has is
                // not taken over (409); one no session has is not started with a browser's key.
                if (found == table.sessions.end() || !found->second->hasId(*givenId)) {
                    idInUse = std::any_of(table.sessions.begin(), table.sessions.end(),
                                          [&](const auto& entry) { return entry.second->hasId(*givenId); });
                    if (!idInUse) {
                        missing = WhyMissing(table, *givenId, *givenKey);
                    }
                } else {
                    idText = *givenId;
                }
            } else if (found == table.sessions.end()) {
                missing = WhyMissing(table, "", *givenKey);
            } else {
                idText = std::to_string(++table.sessionCounter);
            }
            if (!idText.empty()) {
                existing = found->second;
                existing->setReattachedId(idText);
            }
        }
        // Refused with no table lock held: the log's lock may wait.
        if (idInUse) {
            throw HttpExceptImpl(__FILE__, __LINE__, kCreateFunction, true, 409,
                                 std::string(kSessionIdInUseText));
        }
        if (missing) {
            SessionGone(*missing, kCreateFunction);
        }
        answer.headers["Zul-SessionKey"] = existing->sessionKey();
        if (!noCookie) {
            SetSessionCookie(answer, *existing);
        }
        resetSession(*existing, idText, answer, languageList, admission);
        return existing;
    }

    // A new session: its id and its key are the server's.
    std::string idText;
    std::string key(kSessionKeyLength, '.');
    std::optional<StartReservation> reservation;
    {
        std::lock_guard lock(table.tableLock);
        do {
            RandomString(key);
        } while (table.sessions.contains(key) || table.starting.contains(key));
        idText = std::to_string(++table.sessionCounter);
        reservation.emplace(table, key);
    }
    const std::string cookieName = sessionCookiePrefix + idText;

    // Locality is decided by the connection's peer; a forwarded-for header cannot make a request local.
    const bool isLocal = Access::IsLocalRequest(request);
    if (!Access::MayCreateSession(IsServerOptionGiven(), isLocal)) {
        throw HttpExceptImpl(__FILE__, __LINE__, kCreateFunction, true, 403,
                             std::string("Access denied. TEAL Forms can only be accessed from localhost."));
    }

    const std::string engineDataFolder = Environment().engineDataFolder();
    if (engineDataFolder.size() > kMaxEngineDataFolderLength) {
        syslog_printf(
            "%s %d: %s", "SessionTable", __LINE__,
            (boost::format("Engine Database Path is more than 104 characters: %1%") % engineDataFolder)
                .str()
                .c_str());
        throw HttpExceptImpl(
            __FILE__, __LINE__, kCreateFunction, false, 500,
            std::string("The path of lemc is too long as it must not exceed 104 characters."));
    }

    // Sessions are capped in all and per client address (AccessRules rule 6).
    Access::ClientShare seat(Access::SessionSeats(), Access::ClientAddress(request));
    if (!seat) {
        LogRefusal(503, "no session left for " + Access::ClientAddress(request) + " (at most " +
                            std::to_string(Access::SessionSeats().PerClient()) + " of one client address, " +
                            std::to_string(Access::SessionSeats().InAll()) +
                            " in all: Server/MaxSessionsPerClient, Server/MaxSessions)");
        throw HttpExceptImpl(__FILE__, __LINE__, kCreateFunction, false, 503,
                             std::string(kTooManySessionsText));
    }
    // The engine starts and answers its set-up with no table lock held: a slow or stopped engine
    // holds up its own session only. The session enters the table once it is ready.
    auto session =
        std::make_shared<Session>(cookieName, key, idText, languageList, Access::ClientAddress(request),
                                  ProcessSettings::limitedFileAccess, isLocal);
    session->keepSeat(std::move(seat));
    session->initialise(answer);
    reservation->Publish(session);
    answer.headers["Zul-SessionKey"] = key;
    answer.headers["Zul-ApiVersion"] = kApiVersion;
    if (!noCookie) {
        SetSessionCookie(answer, *session);
    }
    session->initAutoRecover();
    return session;
}

namespace {

// The id, key and incarnation a request names its session by.
struct SessionName
{
    std::string id;
    std::string key;
    std::optional<std::uint32_t> incarnation;
};

SessionName NameOf(const dlib::incoming_things& request, Session::Use use)
{
    const std::optional<std::string> id = Query(request, "SessionId");
    if (!id) {
        throw HttpExceptImpl(__FILE__, __LINE__, kGetFunction, true, 400, std::string("Missing "),
                             "SessionId");
    }
    if (!IsValidSessionId(*id)) {
        BadValue(kGetFunction, __LINE__, "SessionId");
    }
    const std::string cookieName = sessionCookiePrefix + *id;
    std::optional<std::string> key = Query(request, "SessionKey");
    const bool byCookie = !key;
    if (byCookie) {
        key = Cookie(request, cookieName, kGetFunction);
    }
    if (!key) {
        throw HttpExceptImpl(__FILE__, __LINE__, kGetFunction, true, 400, std::string("Missing SessionKey"),
                             " (and no cookie " + cookieName + ")");
    }
    if (!IsValidSessionKey(*key)) {
        BadValue(kGetFunction, __LINE__, "SessionKey");
    }
    std::optional<std::uint32_t> incarnation;
    if (const auto given = Query(request, "IncarnationNo")) {
        incarnation = ParseUnsigned32(*given);
        if (!incarnation) {
            BadValue(kGetFunction, __LINE__, "IncarnationNo");
        }
    }
    if (byCookie && (use == Session::Use::Changes || incarnation == 0U)) {
        RequireKeyUnlessSameOrigin(request, kGetFunction, __LINE__);
    }
    return {*id, *key, incarnation};
}

} // namespace

std::shared_ptr<Session> Session::get_session(const dlib::incoming_things& request,
                                              dlib::outgoing_things& answer, CallAdmission& admission,
                                              Use use, std::uint32_t* belongsTo)
{
    const SessionName name = NameOf(request, use);
    return FindSession(name.id, name.key, name.incarnation, answer, &admission, belongsTo);
}

std::shared_ptr<Session> Session::named_session(const dlib::incoming_things& request)
{
    const SessionName name = NameOf(request, Use::Changes);
    dlib::outgoing_things unused; // only an incarnation's check writes to the answer
    return FindSession(name.id, name.key, std::nullopt, unused, nullptr);
}

std::shared_ptr<Session> Session::get_session(const std::string& id, const std::string& key,
                                              std::uint32_t incarnation, dlib::outgoing_things& answer,
                                              CallAdmission& admission, std::uint32_t* belongsTo)
{
    if (!IsValidSessionId(id)) {
        BadValue(kGetFunction, __LINE__, "SessionId");
    }
    if (!IsValidSessionKey(key)) {
        BadValue(kGetFunction, __LINE__, "SessionKey");
    }
    return FindSession(id, key, incarnation, answer, &admission, belongsTo);
}

void Session::refuseIncarnation(std::uint32_t asked, const std::string& why,
                                dlib::outgoing_things& answer) const
{
    answer.headers["Zul-Reset"] = "true";
    LogRefusal(404, "session " + sessionIdText_ + " " + why + ": incarnation " + std::to_string(asked) +
                        " asked, " + std::to_string(incarnation_) + " is current");
    throw HttpExceptImpl(__FILE__, __LINE__, kGetFunction, false, 404, std::string("Second Window "),
                         description());
}

std::uint32_t resetSession(Session& session, const std::string& idText, dlib::outgoing_things& answer,
                           const std::string& languageList, CallAdmission& admission)
{
    const std::string& id = idText.empty() ? session.sessionIdText_ : idText;
    session.replies_.resetPolls();
    if (!languageList.empty()) {
        session.setSessionLanguage(languageList);
    }
    std::uint32_t incarnation = 0;
    {
        // The reset waits for the session's running call like any call.
        CallSequence::Hold hold = session.holdCallsInTurn(admission);
        CallSequence::State& calls = hold.state();
        // The new incarnation numbers its calls afresh: nothing of the old one's numbers counts, and
        // a call of the old one that waits for the lock still will not run when it has it.
        calls.restart();
        calls.releaseParked(ParkedRequest::kReset);
        incarnation = ++session.incarnation_;
        if (!idText.empty()) {
            session.engine_->setOption("@sessionId", idText);
        }
        session.engine_->setOption("@incarnation", std::to_string(incarnation));
    }
    answer.headers["Zul-SessionId"] = id;
    answer.headers["Zul-IncarnationNo"] = std::to_string(incarnation);
    LogDebug(1, session.sessionIdText_, "session reset, incarnation: " + std::to_string(incarnation));
    return incarnation;
}

void closeSession(const std::shared_ptr<Session>& session)
{
    session->closed_ = true;
    session->endWatchers_.End();
    session->replies_.close();
    session->calls_.hold().state().releaseParked(ParkedRequest::kAborted);
}

void killSession(const std::shared_ptr<Session>& session)
{
    LogDebug(1, "", "Killing session " + session->sessionIdText());
    RemoveFromTable(*session);
    closeSession(session);
}

void closeAllSessions()
{
    std::vector<std::shared_ptr<Session>> all;
    {
        SessionTable& table = Sessions();
        std::lock_guard lock(table.tableLock);
        for (const auto& entry : table.sessions) {
            all.push_back(entry.second);
        }
    }
    for (const auto& session : all) {
        closeSession(session);
    }
}

void Session::abortIfEngineLost(const std::string& why)
{
    if (!engine_->connectionLost() || closed_.exchange(true)) {
        return;
    }
    ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(sessionIdText_) + "Aborting session " +
                             sessionIdText_ + ": its engine is gone" + (why.empty() ? "" : " (" + why + ")"));
    if (!why.empty()) {
        std::vector<std::string> ids{sessionIdText_};
        if (!reattachedId_.empty()) {
            ids.push_back(reattachedId_);
        }
        RememberEndedSession(sessionKey_, std::move(ids), why);
    }
    RemoveFromTable(*this);
    // Parked calls see the close when they wake; the caller may hold the call lock, so it is not taken.
    replies_.close();
    endWatchers_.End();
}

} // namespace TealProxy::HttpServer
