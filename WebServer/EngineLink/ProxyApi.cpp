// One exchange of the wire protocol per engine operation, under the connection's lock.
#include "WebServer/EngineLink/ProxyApi.h"

#include "WebServer/Common/HttpException.h"
#include "base/config/FolderSettings.h"
#include "base/config/LanguageChoice.h"
#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"
#include "proxy/json/ProxyException.h"

#include <algorithm>
#include <boost/format.hpp>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/socket.h>
#include <utility>

using TealConfig::SelectLanguageFile;

namespace TealProxy::Dispatcher {
namespace {

constexpr const char* kSource = "ProxyApi";
constexpr const char* kConstructorFunction = "TealProxy::Dispatcher::ProxyApi::ProxyApi";
constexpr const char* kCallFunction = "TealProxy::Dispatcher::ProxyApi::call";
constexpr const char* kExchangeFunction = "TealProxy::Dispatcher::ProxyApi::exchange";
constexpr const char* kFormattedFunction = "TealProxy::Dispatcher::ProxyApi::getDocumentFormattedByFilename";
constexpr const char* kEncodedFunction =
    "TealProxy::Dispatcher::ProxyApi::getDocumentWithEncodedBinaryContent";

// An engine status that is not a valid HTTP status (it is our own engine, so this means a fault)
// is answered as a server failure.
std::uint16_t AsHttpStatus(std::int32_t status)
{
    return status >= 100 && status <= 599 ? static_cast<std::uint16_t>(status) : Wire::Status::kFailure;
}

// 200 returns; 472 is the application error; anything else the engine's failure with its text.
void CheckStatus(std::int32_t status, const std::string& text, int line, const char* function)
{
    if (status == Wire::Status::kOk) {
        return;
    }
    if (status == Wire::Status::kApplicationError) {
        throw ProxyException(text);
    }
    throw HttpServer::HttpExceptImpl(kSource, line, function, true, AsHttpStatus(status), text, "");
}

// The wire's passage of a final text into passage: an answer (200), and where errorsToo an
// application error's object (472); any other status is received whole, to be thrown.
Wire::TextPassage Passage(AnswerPassage& passage, bool errorsToo)
{
    return {[errorsToo](std::int32_t status) {
                return status == Wire::Status::kOk ||
                       (errorsToo && status == Wire::Status::kApplicationError);
            },
            [&passage](std::int32_t status, std::size_t length) { passage.Begin(status, length); },
            [&passage](std::string_view bytes) { return passage.Pass(bytes); }};
}

// A receive or send that waits longer than this fails, which ends the exchange as a lost connection;
// 0 lets them wait as long as it takes.
void LimitWaits(int socket, std::chrono::milliseconds limit)
{
    if (socket < 0) {
        return;
    }
    limit = std::max(limit, std::chrono::milliseconds(0));
    timeval wait{};
    wait.tv_sec = static_cast<time_t>(limit.count() / 1000);
    wait.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
}

// Whether the engine's end of the connection is still open (nothing to read, or part of a frame):
// an engine that ended has closed it, which reads as the end of the stream.
bool StillConnected(int socket)
{
    if (socket < 0) {
        return false;
    }
    char byte = 0;
    const ssize_t got = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

// "3 seconds", or "250 ms" for a wait that is no whole number of seconds.
std::string WaitText(std::chrono::milliseconds wait)
{
    return wait.count() % 1000 == 0 ? std::to_string(wait.count() / 1000) + " seconds"
                                    : std::to_string(wait.count()) + " ms";
}

} // namespace

template <typename Exchange>
auto ProxyApi::exchange(const Exchange& run)
{
    const std::lock_guard lock(exchangeLock_);
    Wire::Receiver& in = connection();
    const auto started = std::chrono::steady_clock::now();
    try {
        return run(in);
    } catch (const Wire::ConnectionLost& lost) {
        markBroken(lost.OutOfStep() ? Loss::OutOfStep
                                    : lossAfter(std::chrono::steady_clock::now() - started));
        throwLoss(__LINE__, kExchangeFunction);
    } catch (...) {
        // An answer code out of place, or a notification the sink could not take.
        markBroken(Loss::OutOfStep);
        throw;
    }
}

ProxyApi::Loss ProxyApi::lossAfter(std::chrono::steady_clock::duration waited) const
{
    if (!StillConnected(engine_.Socket())) {
        return Loss::Ended;
    }
    // Still there and silent for the whole wait: it did not answer in time.
    if (waitLimit_.count() > 0 && waited >= waitLimit_) {
        return Loss::TimedOut;
    }
    return Loss::OutOfStep;
}

std::string ProxyApi::lossText(Loss loss) const
{
    std::string what;
    switch (loss) {
    case Loss::Ended:
        what = "the engine of this session has ended";
        break;
    case Loss::TimedOut:
        what = "the engine of this session did not answer within " + WaitText(waitLimit_) + " and was ended";
        break;
    case Loss::OutOfStep:
        what = "the engine of this session answered out of step and was ended";
        break;
    case Loss::NotStarted:
        what = "the engine of this session could not be started";
        break;
    }
    return "Lost connection to server: " + what + ". Please reload the page and open the document again.";
}

void ProxyApi::throwLoss(int line, const char* function) const
{
    throw HttpServer::ExplainedFailure(kSource, line, function, Wire::Status::kFailure, lossText(loss_));
}

std::string EngineErrorTextFile(const std::string& languageList)
{
    const std::string folder = GetDocumentRoot() + "/translate_server";
    std::string file = SelectLanguageFile(languageList, folder + "/%1%.xml");
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) {
        return file;
    }
    // Without a file the engines keep their own texts; every session would find none again, so the
    // log says so once for the folder.
    static std::mutex reportedMutex;
    static std::set<std::string> reported;
    const std::lock_guard<std::mutex> lock(reportedMutex);
    if (reported.insert(folder).second) {
        ProgramLog::Log("No error-text file in \"" + folder + "\" for the languages \"" +
                        ProgramLog::LoggedText(languageList) + "\": the engines use their built-in texts");
    }
    return {};
}

ProxyApi::ProxyApi(const EngineSessionSettings& settings, Wire::NotificationSink notify)
    : ProxyApi(spawnEngine(), settings, std::move(notify))
{
}

ProxyApi::ProxyApi(EngineProcess engine, const EngineSessionSettings& settings, Wire::NotificationSink notify)
    : engine_(std::move(engine)), enginePid_(engine_.Pid()), in_(engine_.Socket()),
      sessionId_(settings.sessionId), notify_(std::move(notify))
{
    // The handshake's answer also waits out the engine's start: that wait has a bound even where
    // exchanges have none.
    waitLimit_ = settings.exchangeTimeout.count() > 0 ? settings.exchangeTimeout
                                                      : std::chrono::milliseconds(kEngineConnectTimeout);
    LimitWaits(engine_.Socket(), waitLimit_);
    lost_ = engine_.Socket() < 0;
    handshake(settings);
    if (settings.exchangeTimeout.count() <= 0) {
        waitLimit_ = settings.exchangeTimeout;
        LimitWaits(engine_.Socket(), settings.exchangeTimeout);
    }
}

void ProxyApi::handshake(const EngineSessionSettings& settings)
{
    Wire::Handshake handshake;
    handshake.sessionId = settings.sessionId;
    handshake.language = EngineErrorTextFile(settings.languageList);
    handshake.isLocalhost = settings.isLocalhost ? 1 : 0;
    handshake.limitedFileAccess = settings.limitedFileAccess ? 1 : 0;
    handshake.helpProtected = settings.helpProtected ? 1 : 0;
    handshake.tempSessionDir = settings.sessionFolder;
    handshake.tempDir = settings.processTemporaryFolder;
    handshake.sessionMagic = settings.sessionKey;
    handshake.helpLanguage = settings.languageList;

    const Wire::Reply reply = exchange([&handshake](Wire::Receiver& in) {
        Wire::SendHandshake(in.Socket(), handshake);
        return Wire::ReceiveHandshakeAnswer(in);
    });
    CheckStatus(reply.status, reply.text, __LINE__, kConstructorFunction);
}

Wire::Receiver& ProxyApi::connection()
{
    if (engine_.Socket() < 0) {
        throwLoss(__LINE__, kExchangeFunction);
    }
    return in_;
}

void ProxyApi::markBroken(Loss loss) noexcept
{
    if (!lost_.exchange(true)) {
        loss_ = loss;
        std::string what = " went out of step: killed";
        if (loss == Loss::Ended) {
            what = " ended";
        } else if (loss == Loss::TimedOut) {
            what = " did not answer within " + WaitText(waitLimit_) + " (Server/EngineTimeout): killed";
        }
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(sessionId_) + "engine process " +
                                 std::to_string(enginePid_) + what);
    }
    // An engine that stopped answering may never read again: closing alone would leave it running.
    engine_.Kill();
}

void ProxyApi::endEngine() noexcept
{
    ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(sessionId_) + "engine process " +
                             std::to_string(enginePid_) + " ended with its session");
    engine_.End();
}

std::string ProxyApi::call(const std::string& name, const std::string& arguments)
{
    return callWithin(name, arguments, {});
}

template <typename Exchange>
Wire::Reply ProxyApi::callExchange(const std::string& name, const std::string& arguments, const Exchange& run)
{
    try {
        return exchange(run);
    } catch (const Wire::UnexpectedAnswerCode& unexpected) {
        // The rest of the engine's frames could not be told apart any more: the engine has been ended.
        ProgramLog::WriteLogLine(
            (boost::format("%1%Unexpected answerCode received: '%2%' from session %3% executing function "
                           "'%4%' with arguments '%5%'") %
             ProgramLog::MakeLogPrefix() % unexpected.Code() % sessionId_ % name %
             ProgramLog::LoggedText(arguments))
                .str());
        throwLoss(__LINE__, kCallFunction);
    }
}

std::string ProxyApi::callWithin(const std::string& name, const std::string& arguments,
                                 const AnswerRoom& room)
{
    std::size_t asked = 0;
    Wire::TextRoom measured;
    if (room) {
        measured = [&](std::size_t bytes) {
            asked = bytes;
            return room(bytes);
        };
    }
    const Wire::Reply reply = callExchange(name, arguments, [&](Wire::Receiver& in) {
        return Wire::Call(in, name, arguments, notify_, measured);
    });
    if (reply.refused) {
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(sessionId_) + "the answer of '" +
                                 ProgramLog::LoggedText(name) + "' (" + std::to_string(asked) +
                                 " bytes) was dropped: no room for it in its client's memory for answers");
        throw AnswerRefused(asked);
    }
    CheckStatus(reply.status, reply.text, __LINE__, kCallFunction);
    return reply.text;
}

void ProxyApi::callThrough(const std::string& name, const std::string& arguments, AnswerPassage& passage)
{
    const Wire::Reply reply = callExchange(name, arguments, [&](Wire::Receiver& in) {
        return Wire::CallThrough(in, name, arguments, notify_, Passage(passage, true));
    });
    if (!reply.passed) {
        CheckStatus(reply.status, reply.text, __LINE__, kCallFunction);
    }
}

// The engine reports failures of the next three in its own log; its answer text is not used.
void ProxyApi::setOption(const std::string& name, const std::string& value)
{
    exchange([&](Wire::Receiver& in) { return Wire::SetOption(in, name, value); });
}

void ProxyApi::clearOption(const std::string& name)
{
    exchange([&](Wire::Receiver& in) { return Wire::ClearOption(in, name); });
}

void ProxyApi::setDocument(const std::string& fileName, const std::string& content)
{
    exchange([&](Wire::Receiver& in) { return Wire::SetDocument(in, fileName, content); });
}

void ProxyApi::getDocument(Wire::OpCode code, const char* function, std::string& fileName,
                           std::string& document)
{
    Wire::DocumentReply reply = exchange([code](Wire::Receiver& in) { return Wire::GetDocument(in, code); });
    CheckStatus(reply.status, reply.error, __LINE__, function);
    fileName = std::move(reply.fileName);
    document = std::move(reply.document);
}

void ProxyApi::passDocument(DocumentForm form, std::string& fileName, AnswerPassage& passage)
{
    const bool formatted = form == DocumentForm::kFormattedByFilename;
    const Wire::OpCode code = formatted ? Wire::OpCode::GetDocumentFormattedByFilename
                                        : Wire::OpCode::GetDocumentWithEncodedBinaryContent;
    const Wire::DocumentReply reply = exchange([&](Wire::Receiver& in) {
        return Wire::GetDocumentThrough(in, code, Passage(passage, false), fileName);
    });
    if (!reply.passed) {
        CheckStatus(reply.status, reply.error, __LINE__, formatted ? kFormattedFunction : kEncodedFunction);
    }
}

void ProxyApi::getDocumentFormattedByFilename(std::string& fileName, std::string& document)
{
    getDocument(Wire::OpCode::GetDocumentFormattedByFilename, kFormattedFunction, fileName, document);
}

void ProxyApi::getDocumentWithEncodedBinaryContent(std::string& fileName, std::string& document)
{
    getDocument(Wire::OpCode::GetDocumentWithEncodedBinaryContent, kEncodedFunction, fileName, document);
}

// The engine saves under the session id it got in the handshake, so the argument is not sent.
ProxyApi::AutoRecoverResult ProxyApi::saveAutoRecoverFile(const std::string& /*sessionId*/)
{
    return {exchange([](Wire::Receiver& in) { return Wire::SaveAutoRecoverFile(in); }), true};
}

ProxyApi::AutoRecoverResult ProxyApi::deleteAutoRecoverFile()
{
    return {exchange([](Wire::Receiver& in) { return Wire::DeleteAutoRecoverFile(in); }), false};
}

} // namespace TealProxy::Dispatcher
