// The engine's command loop: handshake, API object, then one operation code after the other.
#include "base/config/FolderSettings.h"
#include "proxy/json/ProxyException.h"
#include "wire/WireProtocol.h"
#include "base/config/ConfigFacade.h"
#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"
#include "base/text/CodePage.h"
#include "formsengine/catalogue/Catalogue.h"
#include "platform/HeapRelease.h"
#include "proxy/DispatchApi.h"

#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>

using TealConfig::GetFileName;
using TextConversion::CodePageToUtf8;

namespace TealProxy::Dispatcher {

namespace {

using Wire::OpCode;

// Free heap the engine keeps between calls; more is handed back to the system once no call came
// for a while.
constexpr std::size_t kFreeBytesKept = std::size_t{32} << 20;
constexpr std::chrono::milliseconds kIdleBeforeRelease{500};

// The debug level from which argument values, option values, answers and documents are logged
// (the level --help names for them).
constexpr int kValuesDebugLevel = 3;

// The answer of a request that needed more memory than the engine may take.
constexpr const char* kOutOfMemory =
    "Out of memory: the request needs more memory than the engine may use (Server/EngineMemoryLimit).";

// How an operation failed: the answer's status and text, and the text for the log line.
struct Failure
{
    bool known = false; // false: not a standard exception
    std::int32_t status = Wire::Status::kFailure;
    std::string logText;
    std::string answer;
};

std::string ToUtf8(const std::string& text)
{
    try {
        return CodePageToUtf8(text);
    } catch (const std::runtime_error&) {
        return text; // a text the code page cannot read still goes out as it is
    }
}

// Call only inside a catch block.
Failure CurrentFailure()
{
    try {
        throw;
    } catch (const ProxyException& error) {
        return {true, Wire::Status::kApplicationError, error.Json(), ToUtf8(error.Json())};
    } catch (const std::bad_alloc&) {
        return {true, Wire::Status::kFailure, kOutOfMemory, kOutOfMemory};
    } catch (const std::exception& error) {
        return {true, Wire::Status::kFailure, error.what(), ToUtf8(error.what())};
    } catch (...) {
        return {false, Wire::Status::kFailure, "", Wire::kUnknownException};
    }
}

class Loop
{
public:
    Loop(int socket, const ApiFactory& factory) : socket_(socket), in_(socket), factory_(factory) {}

    void Run()
    {
        if (!Handshake() || !CreateApi()) {
            return;
        }
        for (;;) {
            std::int32_t code = 0;
            if (!Wire::ReceiveOpCode(in_, code)) {
                return;
            }
            if (!Wire::IsOpCode(code)) {
                Log("unexpected operation code: " + std::to_string(code));
                return;
            }
            if (!Serve(static_cast<OpCode>(code))) {
                return;
            }
            // A large call (a big message opened, its whole tree written) leaves its transient
            // blocks free but resident: give them back once the engine is at rest. A request
            // already read ahead is served at once.
            if (!in_.WaitForInput(kIdleBeforeRelease)) {
                Platform::ReleaseFreedMemory(kFreeBytesKept);
            }
        }
    }

private:
    void Log(const std::string& text) const
    {
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(context_) + text);
    }
    // The line is only made at that debug level: an answer or a document can be megabytes.
    template <typename MakeText>
    void Debug(int level, MakeText makeText) const
    {
        if (ProgramLog::DebugLevel() >= level) {
            Log(makeText());
        }
    }

    bool Handshake()
    {
        bool started = false;
        const auto logStarted = [&] {
            if (!started) {
                started = true;
                if (ProgramLog::DebugLevel() >= 1) {
                    ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(handshake_.sessionId) +
                                             "session engine started");
                }
            }
        };
        const bool ok = Wire::ReceiveHandshake(in_, handshake_, [&](Wire::HandshakeField field) {
            if (field != Wire::HandshakeField::SessionId) {
                logStarted();
            }
            ProgramLog::Log(HandshakeFailureText(field));
        });
        if (ok) {
            logStarted();
            context_ = handshake_.sessionId;
        }
        return ok;
    }

    static std::string HandshakeFailureText(Wire::HandshakeField field)
    {
        switch (field) {
        case Wire::HandshakeField::SessionId:
            return "unable to retrieve sessionId from server process";
        case Wire::HandshakeField::Language:
            return "unable to retrieve language from server process";
        case Wire::HandshakeField::IsLocalhost:
            return "unable to retrieve if client address is localhost from server process";
        case Wire::HandshakeField::LimitedFileAccess:
            return "unable to retrieve if client has limited file access from server process";
        case Wire::HandshakeField::HelpProtected:
            return "unable to retrieve if help is protected from modification";
        case Wire::HandshakeField::TempSessionDir:
            return "unable to retrieve temp session directory name from server process";
        case Wire::HandshakeField::TempDir:
            return "unable to retrieve temp directory name from server process";
        case Wire::HandshakeField::SessionMagic:
            return "unable to retrieve session magic from server process";
        case Wire::HandshakeField::HelpLanguage:
            return "unable to retrieve help language from server process";
        }
        return "";
    }

    bool CreateApi()
    {
        ProxyFunctions::ContextSettings settings;
        settings.homeFolder = GetHomeFolder();
        settings.errorTextPath = handshake_.language;
        settings.isLocal = handshake_.isLocalhost != 0;
        settings.limitedFileAccess = handshake_.limitedFileAccess != 0;
        settings.helpProtected = handshake_.helpProtected != 0;
        settings.tempSessionDir = handshake_.tempSessionDir;
        settings.tempDir = handshake_.tempDir;
        settings.sessionKey = handshake_.sessionMagic;
        settings.helpLanguage = handshake_.helpLanguage;
        try {
            api_ = factory_(settings, socket_);
        } catch (...) {
            const Failure failure = CurrentFailure();
            std::string line = "Failed creating dispatcher. Home dir: '" + GetFileName(settings.homeFolder) +
                               "', Language: '" + GetFileName(handshake_.language) + "', Is localhost: '" +
                               std::to_string(handshake_.isLocalhost) + "', Limited file access: '" +
                               std::to_string(handshake_.limitedFileAccess) + "'";
            if (failure.known) {
                line += ": " + failure.logText;
            }
            Log(line);
            Wire::SendHandshakeAnswer(socket_, failure.status, failure.answer);
            return false;
        }
        Wire::SendHandshakeAnswer(socket_, Wire::Status::kOk);
        return true;
    }

    // Serves one operation; false when the connection was lost on its request.
    bool Serve(OpCode code)
    {
        // One operation reads the installed packages many times; their stamp file is looked at once.
        const Forms::Engine::Cat::CheckOncePerCall operation;
        Wire::Request request;
        if (!Wire::ReceiveRequest(in_, code, request)) {
            Log(std::string("connection lost in ") + RequestName(code));
            return false;
        }
        switch (code) {
        case OpCode::Call:
            Call(request.first, request.second);
            break;
        case OpCode::SetOption:
            SetOption(request.first, request.second);
            break;
        case OpCode::ClearOption:
            ClearOption(request.first);
            break;
        case OpCode::SetDocument:
            SetDocument(request.first, request.second);
            break;
        case OpCode::GetDocumentFormattedByFilename:
        case OpCode::GetDocumentWithEncodedBinaryContent:
            GetDocument(code);
            break;
        case OpCode::SaveAutoRecoverFile:
            SaveAutoRecover();
            break;
        case OpCode::DeleteAutoRecoverFile:
            DeleteAutoRecover();
            break;
        }
        return true;
    }

    static const char* RequestName(OpCode code)
    {
        switch (code) {
        case OpCode::Call:
            return "callRequest";
        case OpCode::SetOption:
            return "setOptionRequest";
        case OpCode::ClearOption:
            return "clearOptionRequest";
        case OpCode::SetDocument:
            return "setDocumentRequest";
        default:
            return "request";
        }
    }

    // Every request gets exactly one answer. The work's result goes out through sendResult; when the
    // work throws, the failure is logged ("An exception occurred while <what>: <error>") and goes out
    // through sendFailure. describe gives <what>, made only for a failure.
    template <typename Work, typename Describe, typename SendResult, typename SendFailure>
    void Respond(const Work& work, const Describe& describe, const SendResult& sendResult,
                 const SendFailure& sendFailure) const
    {
        std::optional<decltype(work())> result;
        try {
            result.emplace(work());
        } catch (...) {
            const Failure failure = CurrentFailure();
            const std::string what = describe();
            Log(failure.known ? "An exception occurred while " + what + ": " + failure.logText
                              : "An unknown exception occurred while " + what);
            sendFailure(failure);
            return;
        }
        sendResult(*result);
    }

    // Operations 2, 3, 4, 7 and 8 answer one text: the work's ("" when it gives none), or the
    // failure's.
    template <typename Work, typename Describe>
    void RespondText(const Work& work, const Describe& describe) const
    {
        const auto text = [&work] {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                return std::string();
            } else {
                return work();
            }
        };
        const auto send = [this](const std::string& answer) { Wire::SendTextAnswer(socket_, answer); };
        Respond(text, describe, send, [&send](const Failure& failure) { send(failure.answer); });
    }

    // Argument values (message texts among them) and answers are logged only at the debug level
    // that asks for them: a failure below it names the operation and its reason.
    static bool ValuesLogged() { return ProgramLog::DebugLevel() >= kValuesDebugLevel; }

    void Call(const std::string& name, const std::string& arguments)
    {
        Debug(1, [&] { return "call: " + ProgramLog::LoggedText(name); });
        Debug(kValuesDebugLevel, [&] { return "args: " + ProgramLog::LoggedText(arguments); });
        Respond([&] { return api_->call(name, arguments); },
                [&] {
                    std::string what = "executing '" + ProgramLog::LoggedText(name) + "'";
                    if (ValuesLogged()) {
                        what += " with arguments '" + ProgramLog::LoggedText(arguments) + "'";
                    }
                    return what;
                },
                [&](const std::string& answer) {
                    Debug(1, [&] { return "processed: " + name; });
                    Debug(kValuesDebugLevel, [&] { return "answer: " + answer; });
                    Wire::SendFinalAnswer(socket_, Wire::Status::kOk, answer);
                },
                [this](const Failure& failure) {
                    Wire::SendFinalAnswer(socket_, failure.status, failure.answer);
                });
    }

    void SetOption(const std::string& name, const std::string& value)
    {
        Debug(1, [&] { return "set option: " + name; });
        Debug(kValuesDebugLevel, [&] { return "value: " + ProgramLog::LoggedText(value); });
        RespondText([&] { api_->setOption(name, value); },
                    [&] {
                        std::string what = "setting option '" + ProgramLog::LoggedText(name) + "'";
                        if (ValuesLogged()) {
                            what += " to value '" + ProgramLog::LoggedText(value) + "'";
                        }
                        return what;
                    });
    }

    void ClearOption(const std::string& name)
    {
        Debug(1, [&] { return "clear option: " + name; });
        RespondText([&] { api_->clearOption(name); }, [&] { return "clearing option '" + name + "'"; });
    }

    void SetDocument(const std::string& fileName, const std::string& path)
    {
        Debug(1, [&] { return "set document: " + ProgramLog::LoggedText(fileName) + " in " + path; });
        RespondText([&] { api_->setDocument(fileName, path); },
                    [&] { return "setting document '" + fileName + "'"; });
    }

    // An application error (a message the format cannot hold) answers 472 with its JSON, as the
    // same refusal of a save does; every other failure 500.
    void GetDocument(OpCode code)
    {
        struct Document
        {
            std::string fileName;
            std::string content;
        };
        Respond(
            [&] {
                Document document;
                if (code == OpCode::GetDocumentFormattedByFilename) {
                    api_->getDocumentFormattedByFilename(document.fileName, document.content);
                } else {
                    api_->getDocumentWithEncodedBinaryContent(document.fileName, document.content);
                }
                return document;
            },
            [] { return std::string("getting document"); },
            [this](const Document& document) {
                Debug(1, [&] { return "get document: " + GetFileName(document.fileName); });
                Debug(kValuesDebugLevel, [&] { return "content: " + document.content; });
                Wire::SendDocumentAnswer(socket_, document.fileName, document.content);
            },
            [this](const Failure& failure) {
                Wire::SendDocumentFailure(socket_, failure.answer, failure.status);
            });
    }

    void SaveAutoRecover()
    {
        RespondText([&] { return api_->saveAutoRecoverFile(handshake_.sessionId).first; },
                    [] { return std::string("saving auto recover file"); });
    }

    // The deletion's own message is not passed on.
    void DeleteAutoRecover()
    {
        RespondText([&] { api_->deleteAutoRecoverFile(); },
                    [] { return std::string("deleting auto recover file"); });
    }

    int socket_;
    Wire::Receiver in_; // every receive of the connection goes through it
    const ApiFactory& factory_;
    std::string context_; // the log prefix's context: the session id once it is known
    Wire::Handshake handshake_;
    std::shared_ptr<DispatchApi> api_;
};

} // namespace

void ServeEngineConnection(int socket)
{
    ServeEngineConnection(socket, [](const ProxyFunctions::ContextSettings& settings, int connection) {
        return std::make_shared<DispatchApi>(settings, connection);
    });
}

void ServeEngineConnection(int socket, const ApiFactory& factory)
{
    // The calls on a large message take and free megabytes each; what they free is kept for the
    // next call and handed back once the engine is at rest (Loop::Run).
    Platform::KeepFreedMemoryUntilReleased();
    try {
        Loop(socket, factory).Run();
    } catch (const std::exception& error) {
        // Only a failure outside every operation (such as memory) gets here; the session ends.
        ProgramLog::Log(std::string("engine loop ended: ") + error.what());
    }
}

} // namespace TealProxy::Dispatcher
