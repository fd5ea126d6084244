// The front end's side of one session's engine: starts the engine process, hands it the session's
// settings and forwards every engine operation as one exchange on their connection, turning the
// engine's statuses into the exceptions the HTTP layer answers with.
// Front-end process only. Its namesake TealProxy::ProxyFunctions::ProxyApi (proxy/ProxyApi.h) is
// the engine process's side of the same interface, ProxyApiImpl; each session of the front end
// (WebServer/Sessions) owns one of these and calls it for every operation of its browser.
#pragma once

#include "WebServer/EngineLink/EngineProcess.h"
#include "wire/ProxyApiImpl.h"
#include "wire/WireProtocol.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

namespace TealProxy::Dispatcher {

// What a new engine learns about its session in the handshake.
struct EngineSessionSettings
{
    std::string sessionId;    // decimal id, also the context of log lines
    std::string sessionKey;   // the 16-character key
    std::string languageList; // the browser's weighted language list
    bool isLocalhost = false;
    bool limitedFileAccess = true;
    bool helpProtected = false;
    // The longest the front end waits for the engine's next frame or for room to send one; past
    // it the engine counts as hung: it is killed and the connection closed. 0: no limit.
    std::chrono::milliseconds exchangeTimeout{0};
    std::string sessionFolder;          // the session's temporary folder
    std::string processTemporaryFolder; // the process's temporary folder
};

// Every exchange runs under one lock of the connection, so that a background call, a foreground
// call and the session's other engine operations never interleave their frames. A failed send or
// receive, a wait past the exchange time-out, a frame out of place, or anything else that stops an
// exchange half-way, kills the engine and closes the connection for good: that operation and every
// later one answer status 500 with an ExplainedFailure saying whether the engine ended, did not
// answer within the exchange time-out or went out of step, and that the document is to be
// reopened; the log names which.
class ProxyApi : public ProxyApiImpl
{
public:
    // Starts the session's engine process and performs the handshake.
    ProxyApi(const EngineSessionSettings& settings, Wire::NotificationSink notify);
    // Performs the handshake on an engine that is already connected (an invalid one counts as lost).
    ProxyApi(EngineProcess engine, const EngineSessionSettings& settings, Wire::NotificationSink notify);
    // Closes the connection, which ends the engine; the process is reaped in the background.
    ~ProxyApi() override = default;

    std::string call(const std::string& name, const std::string& arguments) override;
    // The answer's length is asked of room before it is received; a refused answer is read and
    // dropped (the connection stays in step) and AnswerRefused thrown.
    std::string callWithin(const std::string& name, const std::string& arguments,
                           const AnswerRoom& room) override;
    // The answer (200, or 472 with the error object) is handed to passage in blocks as it arrives,
    // with the engine's status and the length it announced first; the exchange's lock is held
    // until its last byte is passed on (or, once passage takes no more, read and dropped).
    void callThrough(const std::string& name, const std::string& arguments, AnswerPassage& passage) override;
    void setOption(const std::string& name, const std::string& value) override;
    void clearOption(const std::string& name) override;
    void setDocument(const std::string& fileName, const std::string& content) override;
    void getDocumentFormattedByFilename(std::string& fileName, std::string& document) override;
    void getDocumentWithEncodedBinaryContent(std::string& fileName, std::string& document) override;
    // The document is handed to passage as callThrough hands an answer.
    void passDocument(DocumentForm form, std::string& fileName, AnswerPassage& passage) override;
    // The engine's answer text with true; a lost connection throws.
    AutoRecoverResult saveAutoRecoverFile(const std::string& sessionId) override;
    // The engine's answer text with false; a lost connection throws.
    AutoRecoverResult deleteAutoRecoverFile() override;

    bool connectionLost() const override { return lost_; }
    // Kills the engine process (and its programs) without the connection's lock: a running
    // exchange then fails as a lost connection, which closes the connection.
    void endEngine() noexcept override;

    // The engine's process id (-1 when none was started).
    pid_t EnginePid() const noexcept { return enginePid_; }

private:
    void handshake(const EngineSessionSettings& settings);
    // Runs one exchange under the connection's lock and returns what run returns. Whatever stops
    // an exchange half-way leaves the frames out of step, so the engine is ended: a failed send or
    // receive becomes the lost-connection error, anything else passes on. A connection already
    // closed is the lost-connection error before anything is sent.
    template <typename Exchange>
    auto exchange(const Exchange& run);
    // The connection for one exchange; throws the lost-connection error when it is closed.
    Wire::Receiver& connection();
    // How an exchange that lost the connection after waiting that long ended.
    enum class Loss
    {
        Ended,
        TimedOut,
        OutOfStep,
        NotStarted
    };
    Loss lossAfter(std::chrono::steady_clock::duration waited) const;
    // What the browser reads for the loss (the loss the connection met first, under the lock).
    std::string lossText(Loss loss) const;
    // Throws the ExplainedFailure of the connection's loss.
    [[noreturn]] void throwLoss(int line, const char* function) const;
    // Kills the engine and closes the connection after it went out of step or stopped answering;
    // the first loss is logged and kept for the answers of every later operation.
    void markBroken(Loss loss) noexcept;
    void getDocument(Wire::OpCode code, const char* function, std::string& fileName, std::string& document);
    // Runs a call's exchange; an answer code out of place is logged with the call and ends the engine.
    template <typename Exchange>
    Wire::Reply callExchange(const std::string& name, const std::string& arguments, const Exchange& run);

    std::mutex exchangeLock_;
    EngineProcess engine_;
    pid_t enginePid_ = -1;
    Wire::Receiver in_; // every answer of the engine is read through it
    std::atomic<bool> lost_{false};
    Loss loss_ = Loss::NotStarted; // what lost the connection (guarded by exchangeLock_)
    // The longest wait on one frame (0: none), as the loss of a time-out names it.
    std::chrono::milliseconds waitLimit_{0};
    std::string sessionId_;
    Wire::NotificationSink notify_;
};

// The error-text file of the engine for a browser language list: the best of the "%1%.xml" files in
// the document root's folder "translate_server"; "" (load nothing) when there is none, which is
// logged once for the folder with the languages asked for.
std::string EngineErrorTextFile(const std::string& languageList);

} // namespace TealProxy::Dispatcher
