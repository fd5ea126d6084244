// Sending an answer to its client within a deadline, so that a client that does not read its
// answer cannot hold a connection thread, its memory or a file for ever: in every stretch of the
// request time the answer must drain at the least rate a body must arrive at (ArrivalWindow),
// else the connection is shut down. An answer is never refused here: its place and its memory were
// taken when its request was let in (Admission), and are held until it has gone. A file is sent
// from its descriptor in blocks, never read whole into memory.
#pragma once

#include "WebServer/Http/AnswerDrain.h"
#include "platform/UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <dlib/server/server_http.h>
#include <optional>
#include <ostream>
#include <string>

namespace TealProxy::HttpServer {

// A regular file opened to be sent as an answer's body.
struct AnswerFile
{
    TealProxy::UniqueFd file;
    std::uint64_t size = 0;
};

// While a scope lives, a file request on its thread hands its open file over (SendFileInstead)
// rather than copying it into the body; the connection then sends it after the head.
class StreamedFileScope
{
public:
    StreamedFileScope();
    ~StreamedFileScope();
    StreamedFileScope(const StreamedFileScope&) = delete;
    StreamedFileScope& operator=(const StreamedFileScope&) = delete;

    // The file handed over, if any (once).
    std::optional<AnswerFile> Take();

private:
    friend bool SendFileInstead(TealProxy::UniqueFd& file);

    StreamedFileScope* previous_;
    std::optional<AnswerFile> file_;
};

// Hands the open file to the thread's StreamedFileScope as the answer's body: false (the file kept
// by the caller) without a scope. Throws as RequireRegularFile (Common/FileServing.h) when it is not
// an open regular file.
bool SendFileInstead(TealProxy::UniqueFd& file);

// Writes the answer (status line, headers, cookies, then the body or the file) to out under the
// limits. A file shorter than its size when read ends the connection early.
void SendAnswer(std::ostream& out, dlib::outgoing_things& response, const std::string& body,
                std::optional<AnswerFile> file, const SendLimits& limits);

// The answer of a connection's request sent as it passes through, before the router has done: its
// head once its length is known (Begin: the status and headers the response has then), then its
// bytes as they come (Pass), under the limits as SendAnswer's. Used by the connection's thread.
class PassingAnswer
{
public:
    PassingAnswer(std::ostream& out, dlib::outgoing_things& response, const SendLimits& limits);
    ~PassingAnswer();
    PassingAnswer(const PassingAnswer&) = delete;
    PassingAnswer& operator=(const PassingAnswer&) = delete;

    // The head of an answer of `length` bytes, sent with its first bytes (at once when it has
    // none). Once an answer has begun, nothing else is sent on the connection.
    void Begin(std::uint64_t length) noexcept;
    // The next bytes; false once the connection failed, was shut at its deadline, or more bytes
    // came than the head announced.
    bool Pass(std::string_view bytes) noexcept;
    bool Begun() const noexcept { return begun_; }

private:
    // Sends what is left of the head, then bytes.
    void Send(std::string_view bytes) noexcept;

    std::ostream& out_;
    dlib::outgoing_things& response_;
    const SendLimits& limits_;
    std::string head_; // until it has gone with the first bytes
    std::optional<Drain> drain_;
    std::uint64_t left_ = 0; // of the length announced
    bool begun_ = false;
    bool failed_ = false;
};

} // namespace TealProxy::HttpServer
