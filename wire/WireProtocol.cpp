// Both sides of the handshake and of the operation exchanges.
#include "wire/WireProtocol.h"

#include <initializer_list>
#include <memory>
#include <span>

namespace TealProxy::Wire {

namespace {

// Turns a false from the framing layer into ConnectionLost, so every front-end exchange reports a
// failed send by exception instead of a return value.
void MustSend(bool sent)
{
    if (!sent) {
        throw ConnectionLost();
    }
}

// Reads through the connection's Receiver, so bytes it read ahead stay buffered for the next
// receive; a failed read throws instead of returning a value.
std::int32_t ReceiveInt(Receiver& in)
{
    std::int32_t value = 0;
    if (!in.Int(value)) {
        throw ConnectionLost();
    }
    return value;
}

std::string ReceiveText(Receiver& in)
{
    std::string text;
    if (!in.Text(text)) {
        throw ConnectionLost();
    }
    return text;
}

// A request of the front end: the operation code and its texts, in one write.
void SendRequest(int socket, OpCode code, std::initializer_list<std::string_view> texts = {})
{
    // The code and each text's length take one integer slot apiece, so a request with two texts
    // uses 3 of the 16; the texts are not copied but live until Send returns, since the
    // initializer list outlives this call. A text over kMaxTextLength makes Send return false with
    // nothing sent, which MustSend reports as ConnectionLost.
    Message request;
    request.Int(static_cast<std::int32_t>(code));
    for (const std::string_view text : texts) {
        request.Text(text);
    }
    MustSend(request.Send(socket));
}

// Receives a text whose length is next through the passage: its bytes are handed on in blocks as
// they arrive, never held whole.
void PassText(Receiver& in, std::int32_t status, const TextPassage& passage)
{
    std::size_t total = 0;
    if (!in.Length(total)) {
        throw ConnectionLost();
    }
    if (passage.begin) {
        // Called once the length is known and before any bytes, even for a text of length 0.
        passage.begin(status, total);
    }
    // Left unzeroed: Pass only hands on the bytes a receive has just written into the block.
    const auto block = std::make_unique_for_overwrite<char[]>(kPassBlock);
    // Pass is false only for a broken connection; when the passage stops taking, the rest is read
    // and dropped, so the stream stays in step.
    if (!in.Pass(total, std::span<char>(block.get(), kPassBlock), passage.pass)) {
        throw ConnectionLost();
    }
}

// A final text of that status: through the passage where it takes the status (true), else
// received whole into text.
bool PassOrReceive(Receiver& in, std::int32_t status, const TextPassage& passage, std::string& text)
{
    // takes is always called, so every passage handed here must set it; GetDocument supplies one
    // that always answers false.
    if (!passage.takes(status)) {
        text = ReceiveText(in);
        return false;
    }
    PassText(in, status, passage);
    return true;
}

// Sends a call and hands on the notifications that come before its final answer; returns with
// the final answer's status next.
void SendCall(Receiver& in, std::string_view name, std::string_view arguments, const NotificationSink& notify)
{
    SendRequest(in.Socket(), OpCode::Call, {name, arguments});
    for (;;) {
        // Each notification is answered with one int before the next frame is read, since the
        // engine waits for that int. Code 1 ends the loop with the status and final text still
        // unread.
        const std::int32_t answerCode = ReceiveInt(in);
        if (answerCode == AnswerCode::kFinal) {
            return;
        }
        if (answerCode != AnswerCode::kNotification) {
            throw UnexpectedAnswerCode(answerCode);
        }
        const std::string text = ReceiveText(in);
        // Without a sink every notification is answered 0.
        const bool taken = notify ? notify(text) : false;
        MustSend(sendInt(in.Socket(), taken ? 1 : 0));
    }
}

} // namespace

bool IsOpCode(std::int32_t code)
{
    // Relies on 1 and 8 bounding the codes with no gaps: 0 or 9 gives false.
    return code >= static_cast<std::int32_t>(OpCode::Call) &&
           code <= static_cast<std::int32_t>(OpCode::DeleteAutoRecoverFile);
}

void SendHandshake(int socket, const Handshake& h)
{
    // The field order must match ReceiveHandshake exactly; the three flags are sent as 0 or 1, so
    // an isLocalhost of 5 goes out as 1.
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

Reply ReceiveHandshakeAnswer(Receiver& in)
{
    // Any other first integer means the stream is out of step, so nothing more is read.
    if (ReceiveInt(in) != AnswerCode::kHandshake) {
        throw ConnectionLost(true);
    }
    Reply reply;
    reply.status = ReceiveInt(in);
    // Mirrors SendHandshakeAnswer: a text follows only a status other than 200.
    if (reply.status != Status::kOk) {
        reply.text = ReceiveText(in);
    }
    return reply;
}

Reply Call(Receiver& in, std::string_view name, std::string_view arguments, const NotificationSink& notify,
           const TextRoom& room)
{
    SendCall(in, name, arguments, notify);
    Reply reply;
    reply.status = ReceiveInt(in);
    // A refused text still returns true because its bytes were read and dropped; reply.text is
    // then empty and refused set.
    if (!in.Text(reply.text, room, reply.refused)) {
        throw ConnectionLost();
    }
    return reply;
}

Reply CallThrough(Receiver& in, std::string_view name, std::string_view arguments,
                  const NotificationSink& notify, const TextPassage& passage)
{
    SendCall(in, name, arguments, notify);
    Reply reply;
    reply.status = ReceiveInt(in);
    // passed is true only when passage.takes accepted the status; otherwise the text arrives whole
    // in reply.text.
    reply.passed = PassOrReceive(in, reply.status, passage, reply.text);
    return reply;
}

std::string SetOption(Receiver& in, std::string_view name, std::string_view value)
{
    SendRequest(in.Socket(), OpCode::SetOption, {name, value});
    // These five operations answer with one bare text: no answer code and no status precede it.
    return ReceiveText(in);
}

std::string ClearOption(Receiver& in, std::string_view name)
{
    SendRequest(in.Socket(), OpCode::ClearOption, {name});
    return ReceiveText(in);
}

std::string SetDocument(Receiver& in, std::string_view fileName, std::string_view content)
{
    SendRequest(in.Socket(), OpCode::SetDocument, {fileName, content});
    return ReceiveText(in);
}

std::string SaveAutoRecoverFile(Receiver& in)
{
    SendRequest(in.Socket(), OpCode::SaveAutoRecoverFile);
    return ReceiveText(in);
}

std::string DeleteAutoRecoverFile(Receiver& in)
{
    SendRequest(in.Socket(), OpCode::DeleteAutoRecoverFile);
    return ReceiveText(in);
}

DocumentReply GetDocument(Receiver& in, OpCode code)
{
    std::string fileName;
    // With takes always false the document is received whole; the file name copy is discarded.
    return GetDocumentThrough(in, code, TextPassage{[](std::int32_t) { return false; }, {}, {}}, fileName);
}

DocumentReply GetDocumentThrough(Receiver& in, OpCode code, const TextPassage& passage, std::string& fileName)
{
    // Checked before sending, so nothing goes on the wire for another code such as OpCode::Call.
    if (code != OpCode::GetDocumentFormattedByFilename &&
        code != OpCode::GetDocumentWithEncodedBinaryContent) {
        throw std::invalid_argument("GetDocument: not a document operation");
    }
    SendRequest(in.Socket(), code);
    DocumentReply reply;
    reply.status = ReceiveInt(in);
    // On a status other than 200 only the error text follows: no file name and no document.
    if (reply.status != Status::kOk) {
        reply.error = ReceiveText(in);
        return reply;
    }
    reply.fileName = ReceiveText(in);
    // Copied before the document is passed, so a passage that captured fileName sees the name when
    // begin runs.
    fileName = reply.fileName;
    reply.passed = PassOrReceive(in, reply.status, passage, reply.document);
    return reply;
}

bool ReceiveHandshake(Receiver& in, Handshake& h, const std::function<void(HandshakeField)>& onFailure)
{
    // True only for HelpProtected, the one field whose failure lets the later fields be read; the
    // short-circuit calls this only after a read failed.
    const auto failed = [&](HandshakeField field) {
        if (onFailure) {
            onFailure(field);
        }
        return field == HandshakeField::HelpProtected; // only this one lets the handshake go on
    };
    if (!in.Text(h.sessionId) && !failed(HandshakeField::SessionId)) {
        return false;
    }
    if (!in.Text(h.language) && !failed(HandshakeField::Language)) {
        return false;
    }
    if (!in.Int(h.isLocalhost) && !failed(HandshakeField::IsLocalhost)) {
        return false;
    }
    if (!in.Int(h.limitedFileAccess) && !failed(HandshakeField::LimitedFileAccess)) {
        return false;
    }
    // Here a failure is only reported; Int assigns nothing on failure, so helpProtected keeps its
    // previous value.
    if (!in.Int(h.helpProtected)) {
        failed(HandshakeField::HelpProtected);
    }
    if (!in.Text(h.tempSessionDir) && !failed(HandshakeField::TempSessionDir)) {
        return false;
    }
    if (!in.Text(h.tempDir) && !failed(HandshakeField::TempDir)) {
        return false;
    }
    if (!in.Text(h.sessionMagic) && !failed(HandshakeField::SessionMagic)) {
        return false;
    }
    if (!in.Text(h.helpLanguage) && !failed(HandshakeField::HelpLanguage)) {
        return false;
    }
    return true;
}

bool SendHandshakeAnswer(int socket, std::int32_t status, std::string_view text)
{
    Message answer;
    // The two integers are adjacent in the message's own storage, so Add joins them into one
    // piece.
    answer.Int(AnswerCode::kHandshake).Int(status);
    if (status != Status::kOk) {
        answer.Text(text);
    }
    return answer.Send(socket);
}

bool ReceiveOpCode(Receiver& in, std::int32_t& code)
{
    // Only the integer is read; checking it against 1..8 is left to IsOpCode.
    return in.Int(code);
}

bool ReceiveRequest(Receiver& in, OpCode code, Request& request)
{
    // Cleared first, so a field an operation does not carry is empty: after ClearOption, second is
    // "".
    request.first.clear();
    request.second.clear();
    switch (code) {
    case OpCode::Call:
    case OpCode::SetOption:
    case OpCode::SetDocument:
        // The second text is read only when the first arrived.
        return in.Text(request.first) && in.Text(request.second);
    case OpCode::ClearOption:
        return in.Text(request.first);
    // Operations 5 to 8 carry no texts, and neither does any other value.
    default:
        return true;
    }
}

bool SendNotification(int socket, std::string_view text)
{
    if (!Message().Int(AnswerCode::kNotification).Text(text).Send(socket)) {
        return false;
    }
    std::int32_t taken = 0;
    // Any reply other than 1, such as 0, gives false just as a failed read does.
    return recvInt(socket, taken) && taken == 1;
}

bool SendFinalAnswer(int socket, std::int32_t status, std::string_view text)
{
    return Message().Int(AnswerCode::kFinal).Int(status).Text(text).Send(socket);
}

bool SendTextAnswer(int socket, std::string_view text)
{
    // A bare text, matching the ReceiveText that SetOption and its siblings use on the front end.
    return sendText(socket, text);
}

bool SendDocumentAnswer(int socket, std::string_view fileName, std::string_view document)
{
    // No answer code leads: GetDocumentThrough reads the status first.
    return Message().Int(Status::kOk).Text(fileName).Text(document).Send(socket);
}

bool SendDocumentFailure(int socket, std::string_view errorText, std::int32_t status)
{
    // The default status 500 sends just one text after it, which the front end reads into
    // DocumentReply::error.
    return Message().Int(status).Text(errorText).Send(socket);
}

} // namespace TealProxy::Wire
