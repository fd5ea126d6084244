/*
 * Builds the HTTP/1.0 head of an answer and writes head and body through a Drain that bounds how
 * long the client may take to read them. A file body travels apart from the text body:
 * SendFileInstead, called while a StreamedFileScope lives on the same thread, parks the open
 * descriptor in that scope, Take hands it out once, and SendAnswer sends it in blocks after the
 * head. PassingAnswer sends an answer as its bytes arrive instead: Begin fixes the length and
 * builds the head, Pass counts bytes against that length, and the head goes out with the first
 * write.
 */
#include "WebServer/Http/AnswerSending.h"

#include "WebServer/Common/FileServing.h"
#include "WebServer/Common/TextHelpers.h"
#include "WebServer/Http/StatusText.h"
#include "base/log/ProgramLog.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TealProxy::HttpServer {
namespace {

// The innermost live scope on this thread: each scope's constructor pushes itself and its
// destructor restores the one before, so scopes must end in the reverse order of their creation.
thread_local StreamedFileScope* currentScope = nullptr;

// Blocks a file is read and sent in.
constexpr std::size_t kSendBlock = 64UL * 1024;

bool HasHeader(const dlib::outgoing_things& response, const char* name)
{
    return std::any_of(response.headers.begin(), response.headers.end(),
                       [name](const auto& header) { return ::strcasecmp(header.first.c_str(), name) == 0; });
}

// The head as the HTTP server writes it: "HTTP/1.0 <status> <text>", each header as "name: value",
// the cookies, then the blank line.
std::string Head(dlib::outgoing_things& response, std::uint64_t length)
{
    // A Location header forces status 302, whatever status the router set.
    if (HasHeader(response, "Location")) {
        response.http_return = 302;
    }
    // Only a status text left at "OK" is replaced: 404 with "OK" gets StatusText(404), while a
    // text the router chose is kept.
    if (response.http_return != 200 && response.http_return_status == "OK") {
        response.http_return_status = StatusText(static_cast<unsigned short>(response.http_return));
    }
    if (!HasHeader(response, "Content-Type")) {
        response.headers["Content-Type"] = "text/html";
    }
    // Always overwritten with the length given (the file's size or the body's), so a length set by
    // the router cannot disagree with the bytes sent.
    response.headers["Content-Length"] = std::to_string(length);
    std::string head =
        "HTTP/1.0 " + std::to_string(response.http_return) + " " + response.http_return_status + "\r\n";
    for (const auto& [name, value] : response.headers) {
        head.append(name).append(": ").append(value).append("\r\n");
    }
    for (const auto& [name, value] : response.cookies) {
        head.append("Set-Cookie: ")
            .append(UrlEncode(name))
            .append("=")
            .append(UrlEncode(value))
            .append("\r\n");
    }
    head += "\r\n";
    return head;
}

void SendFile(Drain& drain, AnswerFile& file)
{
    std::array<char, kSendBlock> block{};
    std::uint64_t left = file.size;
    while (left > 0) {
        const ssize_t got =
            ::read(file.file.Get(), block.data(), std::min<std::uint64_t>(left, block.size()));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // Shorter than its size now: the client must not take what it got for the whole file.
            ProgramLog::Log("a file being sent ended before its size; the connection is closed");
            return;
        }
        // A false Write means the drain gave up on the client; nothing more is sent.
        if (!drain.Write({std::string_view(block.data(), static_cast<std::size_t>(got))})) {
            return;
        }
        left -= static_cast<std::uint64_t>(got);
    }
}

} // namespace

StreamedFileScope::StreamedFileScope() : previous_(currentScope)
{
    currentScope = this;
}

StreamedFileScope::~StreamedFileScope()
{
    currentScope = previous_;
}

std::optional<AnswerFile> StreamedFileScope::Take()
{
    // Leaves file_ empty, so a second Take gives nullopt.
    return std::exchange(file_, std::nullopt);
}

bool SendFileInstead(TealProxy::UniqueFd& file)
{
    struct stat status
    {
    };
    // Checked before the scope, so a file that is not regular throws even where no scope exists;
    // it also fills status.st_size.
    RequireRegularFile(file, status);
    if (currentScope == nullptr) {
        return false;
    }
    // The descriptor leaves the caller only here; a file handed over earlier in the same scope is
    // replaced.
    currentScope->file_ = AnswerFile{std::move(file), static_cast<std::uint64_t>(status.st_size)};
    return true;
}

void SendAnswer(std::ostream& out, dlib::outgoing_things& response, const std::string& body,
                std::optional<AnswerFile> file, const SendLimits& limits)
{
    Drain drain(out, SocketOfStream(out), limits);
    // With a file, the head announces its size and body is not sent.
    const std::string head = Head(response, file ? file->size : body.size());
    if (!file) {
        drain.Write({head, body}); // one send, where the client keeps up
    } else if (drain.Write({head})) {
        SendFile(drain, *file);
    }
}

PassingAnswer::PassingAnswer(std::ostream& out, dlib::outgoing_things& response, const SendLimits& limits)
    : out_(out), response_(response), limits_(limits)
{
}

PassingAnswer::~PassingAnswer() = default;

void PassingAnswer::Begin(std::uint64_t length) noexcept
{
    if (begun_) {
        // A second Begin sends nothing and fails the answer.
        failed_ = true; // one answer per connection
        return;
    }
    begun_ = true;
    try {
        // The head goes out with the first bytes, in one write: a short answer costs one send.
        head_ = Head(response_, length);
        drain_.emplace(out_, SocketOfStream(out_), limits_);
        left_ = length;
        // No Pass with bytes will come for an empty answer, so the head is sent at once.
        if (left_ == 0) {
            Send({});
        }
    } catch (const std::exception& error) {
        ProgramLog::Log(std::string("an answer could not begin: ") + error.what());
        failed_ = true;
    }
}

bool PassingAnswer::Pass(std::string_view bytes) noexcept
{
    // An empty Pass after a good Begin succeeds without touching drain_, which may already be
    // reset.
    if (bytes.empty() && begun_ && !failed_) {
        return true;
    }
    // Begin(10), then Pass of 6 bytes leaves 4; a following Pass of 5 fails here and nothing more
    // is sent.
    if (!begun_ || failed_ || bytes.size() > left_) {
        failed_ = true;
        return false;
    }
    left_ -= bytes.size();
    Send(bytes);
    return !failed_;
}

void PassingAnswer::Send(std::string_view bytes) noexcept
{
    // head_ is cleared after its one write, so later writes carry the bytes alone.
    failed_ = !drain_->Write({head_, bytes});
    head_.clear();
    if (left_ == 0 || failed_) {
        // After this, a non-empty Pass always fails the left_ or failed_ check above, so drain_ is
        // never used empty.
        drain_.reset(); // the connection is no longer watched
    }
}

} // namespace TealProxy::HttpServer
