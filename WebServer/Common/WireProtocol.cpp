// Both sides of the handshake and of the operation exchanges.
#include "WebServer/Common/WireProtocol.h"

#include <initializer_list>

namespace TealProxy::Wire {

namespace {

// Turns a false result from the framing layer into ConnectionLost, so the front-end functions
// below report a broken connection by throwing rather than by a flag.
void MustSend(bool sent)
{
    if (!sent) {
        throw ConnectionLost();
    }
}

// Throws ConnectionLost when recvInt reports the connection broken, so a caller never gets a value
// from a failed read.
std::int32_t ReceiveInt(int socket)
{
    std::int32_t value = 0;
    if (!recvInt(socket, value)) {
        throw ConnectionLost();
    }
    return value;
}

// A received length of 0 or less arrives as an empty text; only a broken connection throws.
std::string ReceiveText(int socket)
{
    std::string text;
    if (!recvText(socket, text)) {
        throw ConnectionLost();
    }
    return text;
}

// A request of the front end: the operation code and its texts, in one write.
void SendRequest(int socket, OpCode code, std::initializer_list<std::string_view> texts = {})
{
    // The Message keeps views into the caller's texts without copying them; they stay valid
    // because Send runs before this function returns.
    Message request;
    request.Int(static_cast<std::int32_t>(code));
    for (const std::string_view text : texts) {
        request.Text(text);
    }
    MustSend(request.Send(socket));
}

} // namespace

// Every value from Call through DeleteAutoRecoverFile inclusive counts as an operation code, so a
// code placed outside that range would be refused.
bool IsOpCode(std::int32_t code)
{
    return code >= static_cast<std::int32_t>(OpCode::Call) &&
           code <= static_cast<std::int32_t>(OpCode::DeleteAutoRecoverFile);
}

// The order and kinds of the fields must match ReceiveHandshake exactly: two texts, three
// integers, then four texts. The flags go out as 0 or 1 whatever nonzero value they hold.
void SendHandshake(int socket, const Handshake& h)
{
    MustSend(Message()
                 .Text(h.sessionId)
                 .Text(h.language)
                 .Int(h.isLocalhost != 0 ? 1 : 0)
                 .Int(h.limitedFileAccess != 0 ? 1 : 0)
                 .Int(h.helpProtected != 0 ? 1 : 0)
                 .Text(h.tempSessionDir)
                 .Text(h.tempDir)
                 .Text(h.sessionMagic)
                 .Text(h.helpLanguage)
                 .Send(socket));
}

// The text follows only when the status is not kOk, as SendHandshakeAnswer writes it; any answer
// code other than kHandshake is treated as a lost connection.
Reply ReceiveHandshakeAnswer(int socket)
{
    if (ReceiveInt(socket) != AnswerCode::kHandshake) {
        throw ConnectionLost();
    }
    Reply reply;
    reply.status = ReceiveInt(socket);
    if (reply.status != Status::kOk) {
        reply.text = ReceiveText(socket);
    }
    return reply;
}

Reply Call(int socket, std::string_view name, std::string_view arguments, const NotificationSink& notify)
{
    SendRequest(socket, OpCode::Call, {name, arguments});
    // The engine may send any number of notifications before the final answer, and it waits for a
    // 1 or 0 reply to each one. Without a notify handler every notification is answered 0.
    for (;;) {
        const std::int32_t answerCode = ReceiveInt(socket);
        if (answerCode == AnswerCode::kFinal) {
            break;
        }
        if (answerCode != AnswerCode::kNotification) {
            throw UnexpectedAnswerCode(answerCode);
        }
        const std::string text = ReceiveText(socket);
        const bool taken = notify ? notify(text) : false;
        MustSend(sendInt(socket, taken ? 1 : 0));
    }
    // After kFinal come the status and a text, in the order SendFinalAnswer writes them.
    Reply reply;
    reply.status = ReceiveInt(socket);
    reply.text = ReceiveText(socket);
    return reply;
}

// This and the next four operations get a bare text back, with no answer code or status in front
// of it.
std::string SetOption(int socket, std::string_view name, std::string_view value)
{
    SendRequest(socket, OpCode::SetOption, {name, value});
    return ReceiveText(socket);
}

std::string ClearOption(int socket, std::string_view name)
{
    SendRequest(socket, OpCode::ClearOption, {name});
    return ReceiveText(socket);
}

std::string SetDocument(int socket, std::string_view fileName, std::string_view content)
{
    SendRequest(socket, OpCode::SetDocument, {fileName, content});
    return ReceiveText(socket);
}

std::string SaveAutoRecoverFile(int socket)
{
    SendRequest(socket, OpCode::SaveAutoRecoverFile);
    return ReceiveText(socket);
}

std::string DeleteAutoRecoverFile(int socket)
{
    SendRequest(socket, OpCode::DeleteAutoRecoverFile);
    return ReceiveText(socket);
}

// Only the two document operations are accepted. The reply is a status, then either the file name
// and the document (kOk) or an error text, as SendDocumentAnswer and SendDocumentFailure write
// them.
DocumentReply GetDocument(int socket, OpCode code)
{
    if (code != OpCode::GetDocumentFormattedByFilename &&
        code != OpCode::GetDocumentWithEncodedBinaryContent) {
        throw std::invalid_argument("GetDocument: not a document operation");
    }
    SendRequest(socket, code);
    DocumentReply reply;
    reply.status = ReceiveInt(socket);
    if (reply.status == Status::kOk) {
        reply.fileName = ReceiveText(socket);
        reply.document = ReceiveText(socket);
    } else {
        reply.error = ReceiveText(socket);
    }
    return reply;
}

// The engine side of the handshake. If a field fails, onFailure is told which one, and false is
// returned at once.
bool ReceiveHandshake(int socket, Handshake& h, const std::function<void(HandshakeField)>& onFailure)
{
    const auto failed = [&](HandshakeField field) {
        if (onFailure) {
            onFailure(field);
        }
        return field == HandshakeField::HelpProtected; // only this one lets the handshake go on
    };
    if (!recvText(socket, h.sessionId) && !failed(HandshakeField::SessionId)) {
        return false;
    }
    if (!recvText(socket, h.language) && !failed(HandshakeField::Language)) {
        return false;
    }
    if (!recvInt(socket, h.isLocalhost) && !failed(HandshakeField::IsLocalhost)) {
        return false;
    }
    if (!recvInt(socket, h.limitedFileAccess) && !failed(HandshakeField::LimitedFileAccess)) {
        return false;
    }
    // A helpProtected failure is reported but does not end the handshake: reception goes on with
    // tempSessionDir.
    if (!recvInt(socket, h.helpProtected)) {
        failed(HandshakeField::HelpProtected);
    }
    if (!recvText(socket, h.tempSessionDir) && !failed(HandshakeField::TempSessionDir)) {
        return false;
    }
    if (!recvText(socket, h.tempDir) && !failed(HandshakeField::TempDir)) {
        return false;
    }
    if (!recvText(socket, h.sessionMagic) && !failed(HandshakeField::SessionMagic)) {
        return false;
    }
    if (!recvText(socket, h.helpLanguage) && !failed(HandshakeField::HelpLanguage)) {
        return false;
    }
    return true;
}

// Mirrors ReceiveHandshakeAnswer: the error text is sent only when the status is not kOk.
bool SendHandshakeAnswer(int socket, std::int32_t status, std::string_view text)
{
    Message answer;
    answer.Int(AnswerCode::kHandshake).Int(status);
    if (status != Status::kOk) {
        answer.Text(text);
    }
    return answer.Send(socket);
}

bool ReceiveOpCode(int socket, std::int32_t& code)
{
    return recvInt(socket, code);
}

// Both texts are cleared first, so codes that carry fewer texts leave the unused fields empty.
// Codes that carry no texts, such as the document and auto-recover operations, return true without
// reading anything.
bool ReceiveRequest(int socket, OpCode code, Request& request)
{
    request.first.clear();
    request.second.clear();
    switch (code) {
    case OpCode::Call:
    case OpCode::SetOption:
    case OpCode::SetDocument:
        return recvText(socket, request.first) && recvText(socket, request.second);
    case OpCode::ClearOption:
        return recvText(socket, request.first);
    default:
        return true;
    }
}

// Waits for the front end's reply. It returns true only when the reply is exactly 1, so a declined
// notification and a broken connection both give false.
bool SendNotification(int socket, std::string_view text)
{
    if (!Message().Int(AnswerCode::kNotification).Text(text).Send(socket)) {
        return false;
    }
    std::int32_t taken = 0;
    return recvInt(socket, taken) && taken == 1;
}

// Ends a Call exchange; Call reads the code, the status and the text in this order.
bool SendFinalAnswer(int socket, std::int32_t status, std::string_view text)
{
    return Message().Int(AnswerCode::kFinal).Int(status).Text(text).Send(socket);
}

// A bare length-prefixed text, which is the reply shape the option, document-setting and
// auto-recover requests expect.
bool SendTextAnswer(int socket, std::string_view text)
{
    return sendText(socket, text);
}

// Document replies carry no answer code: the status comes first, as GetDocument reads it.
bool SendDocumentAnswer(int socket, std::string_view fileName, std::string_view document)
{
    return Message().Int(Status::kOk).Text(fileName).Text(document).Send(socket);
}

bool SendDocumentFailure(int socket, std::string_view errorText, std::int32_t status)
{
    return Message().Int(status).Text(errorText).Send(socket);
}

} // namespace TealProxy::Wire
