// The exchanges between the front end and an engine process on their connection: the session
// handshake, the operation codes 1-8 with their requests and answers, and the progress
// notifications an engine sends ahead of a call's final answer. Both sides are here; each
// exchange is complete before the next begins.
#pragma once

#include "wire/WireFraming.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace TealProxy::Wire {

// Operation codes, sent by the front end.
enum class OpCode : std::int32_t
{
    Call = 1,
    SetOption = 2,
    ClearOption = 3,
    SetDocument = 4,
    GetDocumentFormattedByFilename = 5,
    GetDocumentWithEncodedBinaryContent = 6,
    SaveAutoRecoverFile = 7,
    DeleteAutoRecoverFile = 8
};
// True for 1..8; an engine ends its loop on any other code.
bool IsOpCode(std::int32_t code);

// First integer of the frames an engine sends while an operation or the handshake is under way.
namespace AnswerCode {
inline constexpr std::int32_t kFinal = 1;        // int status, text
inline constexpr std::int32_t kNotification = 2; // text; the front end answers one int
inline constexpr std::int32_t kHandshake = 4;    // int status, and a text when it is not 200
} // namespace AnswerCode

namespace Status {
inline constexpr std::int32_t kOk = 200;
inline constexpr std::int32_t kApplicationError = 472; // text = JSON error object
inline constexpr std::int32_t kFailure = 500;          // text = error message
} // namespace Status

// The error text for a failure that is neither an application error nor a standard exception.
inline constexpr const char* kUnknownException = "Unknown exception.";

// The session settings the front end hands to a new engine, in wire order.
struct Handshake
{
    std::string sessionId;        // decimal session id, the engine's log context
    std::string language;         // error-text file for the session's language, may be empty
    std::int32_t isLocalhost = 0; // 0/1; any non-zero value counts as true
    std::int32_t limitedFileAccess = 0;
    std::int32_t helpProtected = 0;
    std::string tempSessionDir; // process temporary folder joined with the session key
    std::string tempDir;        // process temporary folder
    std::string sessionMagic;   // the session key
    std::string helpLanguage;   // the request's language list
};

enum class HandshakeField
{
    SessionId,
    Language,
    IsLocalhost,
    LimitedFileAccess,
    HelpProtected,
    TempSessionDir,
    TempDir,
    SessionMagic,
    HelpLanguage
};

struct Reply
{
    std::int32_t status = 0;
    std::string text;     // the answer on 200, else the error text
    bool refused = false; // the text was refused room (and dropped): text is empty
    bool passed = false;  // the text went through a TextPassage: text is empty
};

struct DocumentReply
{
    std::int32_t status = 0;
    std::string fileName; // on 200
    std::string document; // on 200, unless it passed through a TextPassage
    std::string error;    // otherwise
    bool passed = false;  // the document went through a TextPassage
};

// The most bytes of a final text a TextPassage is handed at once.
inline constexpr std::size_t kPassBlock = 64UL * 1024;

// Where a final text goes as its bytes arrive, instead of into memory.
struct TextPassage
{
    // Whether a text of that status passes through here (else it is received whole).
    std::function<bool(std::int32_t status)> takes;
    // Its status and length, before its bytes.
    std::function<void(std::int32_t status, std::size_t length)> begin;
    // Its bytes in order, in blocks of at most kPassBlock; false: the rest is read and dropped.
    TextBlocks pass;
};

// The front end's view of a broken connection: a failed send or receive, or a frame that does
// not belong where it arrived. The connection is out of step and must not be used again.
class ConnectionLost : public std::runtime_error
{
public:
    // outOfStep: a frame arrived where another belongs (not a failed send or receive).
    explicit ConnectionLost(bool outOfStep = false)
        : std::runtime_error("Lost connection to server"), outOfStep_(outOfStep)
    {
    }
    bool OutOfStep() const noexcept { return outOfStep_; }

private:
    bool outOfStep_;
};

// An answer code other than 1 or 2 during a call.
class UnexpectedAnswerCode : public std::runtime_error
{
public:
    explicit UnexpectedAnswerCode(std::int32_t code)
        : std::runtime_error("Unexpected answerCode received"), code_(code)
    {
    }
    std::int32_t Code() const noexcept { return code_; }

private:
    std::int32_t code_;
};

// ---- Front-end side. Every function throws ConnectionLost on a failed send or receive. Answers
// ---- are read through the connection's one Receiver; requests go out on its socket. ----

void SendHandshake(int socket, const Handshake& handshake);
// Requires answer code 4; the text is read only for a status other than 200.
Reply ReceiveHandshakeAnswer(Receiver& in);

// Receives the text of one notification and answers whether it was taken (1) or not (0).
using NotificationSink = std::function<bool(const std::string& text)>;

// Operation 1: sends name and arguments, hands each notification to the sink in order, and
// returns the final (status, text). Throws UnexpectedAnswerCode for an answer code other than 1 or 2.
// With a room, the final text is kept only when the room takes its length (else refused is set).
Reply Call(Receiver& in, std::string_view name, std::string_view arguments, const NotificationSink& notify,
           const TextRoom& room = {});
// Operation 1 as Call, its final text passing through `passage` where it takes the text's status
// (the reply's text then empty, passed set).
Reply CallThrough(Receiver& in, std::string_view name, std::string_view arguments,
                  const NotificationSink& notify, const TextPassage& passage);
// Operations 2, 3, 4, 7, 8: the engine's one answer text ("" on success, else the error text;
// the auto-recover path for 7).
std::string SetOption(Receiver& in, std::string_view name, std::string_view value);
std::string ClearOption(Receiver& in, std::string_view name);
std::string SetDocument(Receiver& in, std::string_view fileName, std::string_view content);
std::string SaveAutoRecoverFile(Receiver& in);
std::string DeleteAutoRecoverFile(Receiver& in);
// Operations 5 and 6 (no leading answer code in the reply).
DocumentReply GetDocument(Receiver& in, OpCode code);
// The same, the document passing through `passage` where it takes status 200 (the document then
// empty, passed set); its name is received first, whole, into fileName as into the reply.
DocumentReply GetDocumentThrough(Receiver& in, OpCode code, const TextPassage& passage,
                                 std::string& fileName);

// ---- Engine side. Receives return false when the connection is gone; sends report failure
// ---- but the engine may ignore it: a broken connection shows at its next receive. Receives read
// ---- through the connection's one Receiver, which may hold the start of the next request.

// Receives the nine fields in order. Each failed field is reported to onFailure; a failure of
// helpProtected is only reported and the next field is tried, any other ends with false.
bool ReceiveHandshake(Receiver& in, Handshake& handshake,
                      const std::function<void(HandshakeField)>& onFailure);
// (4, status) and, when status is not 200, the text.
bool SendHandshakeAnswer(int socket, std::int32_t status, std::string_view text = {});

bool ReceiveOpCode(Receiver& in, std::int32_t& code);

// The texts that follow an operation code: name and arguments (1), name and value (2), name (3),
// file name and content (4), none (5-8).
struct Request
{
    std::string first;
    std::string second;
};
bool ReceiveRequest(Receiver& in, OpCode code, Request& request);

// (2, text), then waits for the front end's int: true when it is 1; false when it is anything else
// or the connection failed. The int is read from the socket itself: during a call the front end
// sends nothing else, so the connection's Receiver holds nothing.
bool SendNotification(int socket, std::string_view text);
// (1, status, text): the end of a call.
bool SendFinalAnswer(int socket, std::int32_t status, std::string_view text);
// The one text that answers operations 2, 3, 4, 7 and 8.
bool SendTextAnswer(int socket, std::string_view text);
// Answers of operations 5 and 6: (200, file name, document), or (500, error text) for any failure
// (472 with a JSON error object when the engine refuses for a reason of its own).
bool SendDocumentAnswer(int socket, std::string_view fileName, std::string_view document);
bool SendDocumentFailure(int socket, std::string_view errorText, std::int32_t status = Status::kFailure);

} // namespace TealProxy::Wire
