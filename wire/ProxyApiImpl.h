// The per-session engine interface: the operations a browser session asks of its engine. Both
// processes implement it under one class name, ProxyApi: the front end's
// TealProxy::Dispatcher::ProxyApi forwards each operation to the session's engine process, the
// engine's TealProxy::ProxyFunctions::ProxyApi runs it on its proxy context.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace TealProxy {

// Thrown by callWithin for an answer its room refused; what its log line and answer say.
class AnswerRefused : public std::exception
{
public:
    explicit AnswerRefused(std::size_t bytes) : bytes_(bytes) {}
    const char* what() const noexcept override { return "the answer did not fit in the memory for answers"; }
    std::size_t Bytes() const noexcept { return bytes_; }

private:
    std::size_t bytes_;
};

// Where an answer goes as it arrives, instead of being held whole: its status and length first,
// then its bytes in order, in blocks. Neither throws: a passage that can take no more (its client
// has gone) answers false, and the rest of the answer is read and dropped.
class AnswerPassage
{
public:
    AnswerPassage() = default;
    AnswerPassage(const AnswerPassage&) = delete;
    AnswerPassage& operator=(const AnswerPassage&) = delete;
    virtual ~AnswerPassage() = default;

    // Before its bytes: the answer's status (200, or 472 for an application error's object) and
    // its length.
    virtual void Begin(int status, std::size_t length) noexcept = 0;
    // The next bytes of it; false once it takes no more.
    virtual bool Pass(std::string_view bytes) noexcept = 0;
};

class ProxyApiImpl
{
public:
    // The message text of an auto-recover action and whether it counts as done.
    using AutoRecoverResult = std::pair<std::string, bool>;
    // The status of an answer that is not an error.
    static constexpr int kOk = 200;

    ProxyApiImpl() = default;
    ProxyApiImpl(const ProxyApiImpl&) = delete;
    ProxyApiImpl& operator=(const ProxyApiImpl&) = delete;
    virtual ~ProxyApiImpl() = default;

    // Runs the named operation on its JSON arguments and returns its JSON answer. Application
    // errors are thrown as ProxyException.
    virtual std::string call(const std::string& name, const std::string& arguments) = 0;
    // Asked for the length of an answer before memory is taken for it; false refuses it.
    using AnswerRoom = std::function<bool(std::size_t bytes)>;
    // As call, where the answer (the JSON text or the error object) comes from elsewhere: it is
    // taken only when room takes its length. One refused is dropped and AnswerRefused is thrown:
    // the operation has run. Where nothing is received (an engine in this process), as call.
    virtual std::string callWithin(const std::string& name, const std::string& arguments,
                                   const AnswerRoom& room)
    {
        static_cast<void>(room);
        return call(name, arguments);
    }
    // As call, where the answer (the JSON text, or with status 472 the error object) passes through
    // `passage` as it arrives, never held whole; other failures are thrown as call throws them.
    // Where nothing is received (an engine in this process), call's answer is handed over whole
    // and an application error thrown as by call.
    virtual void callThrough(const std::string& name, const std::string& arguments, AnswerPassage& passage)
    {
        const std::string answer = call(name, arguments);
        passage.Begin(kOk, answer.size());
        passage.Pass(answer);
    }
    virtual void setOption(const std::string& name, const std::string& value) = 0;
    virtual void clearOption(const std::string& name) = 0;
    // An uploaded document: the name the browser gave it and the path of the file holding it (in
    // the session folder), which the engine reads when the document is opened.
    virtual void setDocument(const std::string& fileName, const std::string& path) = 0;
    // The current document in the format its file name implies (a download).
    virtual void getDocumentFormattedByFilename(std::string& fileName, std::string& document) = 0;
    // The current document with a binary message in its text armour (the e-mail export).
    virtual void getDocumentWithEncodedBinaryContent(std::string& fileName, std::string& document) = 0;
    // Which of the two above.
    enum class DocumentForm
    {
        kFormattedByFilename,
        kWithEncodedBinaryContent,
    };
    // As the one of them `form` names, the document passing through `passage` (status 200) as it
    // arrives, never held whole; fileName holds its name by the time Begin is called. Where nothing
    // is received, the document is handed over whole.
    virtual void passDocument(DocumentForm form, std::string& fileName, AnswerPassage& passage)
    {
        std::string document;
        if (form == DocumentForm::kFormattedByFilename) {
            getDocumentFormattedByFilename(fileName, document);
        } else {
            getDocumentWithEncodedBinaryContent(fileName, document);
        }
        passage.Begin(kOk, document.size());
        passage.Pass(document);
    }
    virtual AutoRecoverResult saveAutoRecoverFile(const std::string& sessionId) = 0;
    virtual AutoRecoverResult deleteAutoRecoverFile() = 0;
    // True once the engine behind this interface is gone for good (every later call fails).
    virtual bool connectionLost() const { return false; }
    // Ends the engine at once with the programs it runs, without waiting for an operation that
    // runs: that one and every later one fail. An engine that is not a process of its own has
    // nothing to end.
    virtual void endEngine() noexcept {}
};

} // namespace TealProxy
