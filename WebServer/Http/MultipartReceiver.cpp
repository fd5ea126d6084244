/*
 * Reads an upload's multipart/form-data body in pieces as it arrives, writing each part's content
 * to a file of its own and keeping the last complete part. ReceiveUploadBody reads the stream in
 * 64 KiB pieces and passes each to MultipartReceiver::Receive, which adds the bytes to pending_
 * and steps a state machine: Preamble, then Headers, then Content, then Headers again or Done.
 * ReadToken and ReadCrlfLine are the cursor parsers behind the content-type and header parsing;
 * both report the end by setting kNoPosition. Finish is called once the whole body is in, and a
 * ReceivedFile deletes its file unless it was moved away.
 */
#include "WebServer/Http/MultipartReceiver.h"

#include "WebServer/Common/HttpException.h"
#include "base/text/CodePage.h"
#include "base/text/TextDecoding.h"
#include "platform/FdWrite.h"
#include "platform/RandomNames.h"
#include "proxy/json/ProxyError.h"

#include <algorithm>
#include <array>
#include <boost/algorithm/string/predicate.hpp>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

using TextConversion::Utf8ToCodePage;

namespace TealProxy::HttpServer {
namespace {

namespace fs = std::filesystem;

// Source and method names passed to every HttpExceptImpl thrown in this file.
constexpr const char* kSource = "UploadDownload";
constexpr const char* kReadUploadData = "TealProxy::HttpServer::Session::readUploadData";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

void SkipBlanks(const std::string& text, long& position)
{
    while (static_cast<std::size_t>(position) < text.size() &&
           IsBlank(text[static_cast<std::size_t>(position)])) {
        ++position;
    }
}

bool AtEnd(const std::string& text, long position)
{
    return static_cast<std::size_t>(position) >= text.size();
}

[[noreturn]] void IllegalFormat()
{
    throw HttpExceptImpl(kSource, 144, kReadUploadData, true, 400, "Illegal format of upload request", "");
}

[[noreturn]] void UnableToStore()
{
    throw HttpExceptImpl(kSource, 210, kReadUploadData, true, 500, "Unable to store the uploaded file", "");
}

// A new file of the upload in folder, with a name as hard to guess as a session key: the session
// file requests serve what lies in the temporary folders to whoever names it.
std::pair<ReceivedFile, UniqueFd> NewPartFile(const fs::path& folder)
{
    // Only a name collision (EEXIST) leads to another try, up to 8 tries; any other open error
    // stops at once, and both cases end in the 500 error. O_EXCL means a file that already exists
    // is never reused, and mode 0600 gives access to the owner only.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name(32, '.');
        RandomString(name);
        fs::path path = folder / ("upload-" + name);
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd) {
            return {ReceivedFile(std::move(path)), std::move(fd)};
        }
        if (errno != EEXIST) {
            break;
        }
    }
    UnableToStore();
}

// Whether the bytes are the start of text.
bool StartsOf(std::string_view bytes, std::string_view text)
{
    // An empty bytes is the start of any text, so an empty tail after a delimiter counts as
    // "undecided" in ReadContent.
    return bytes.size() <= text.size() && text.substr(0, bytes.size()) == bytes;
}

} // namespace

// Tracing "multipart/form-data; boundary=xyz": with ';' it returns "multipart/form-data" and
// leaves the position at 'b'; with '=' it returns "boundary" at 'x'; with ';' it returns "xyz" and
// sets kNoPosition, because no separator follows. An unclosed quote returns what it gathered and
// sets kNoPosition.
std::string ReadToken(const std::string& text, long& position, char separator)
{
    if (position == kNoPosition) {
        return {};
    }
    SkipBlanks(text, position);
    std::string token;
    if (!AtEnd(text, position) && text[static_cast<std::size_t>(position)] == '"') {
        ++position;
        for (;;) {
            if (AtEnd(text, position)) {
                position = kNoPosition;
                return token;
            }
            const char c = text[static_cast<std::size_t>(position)];
            if (c == '"') {
                ++position;
                break;
            }
            // \" is the only escape; any other backslash is kept as it stands.
            if (c == '\\' && !AtEnd(text, position + 1) &&
                text[static_cast<std::size_t>(position) + 1] == '"') {
                token.push_back('"');
                position += 2;
                continue;
            }
            token.push_back(c);
            ++position;
        }
    } else {
        while (!AtEnd(text, position)) {
            const char c = text[static_cast<std::size_t>(position)];
            if (c == separator || IsBlank(c)) {
                break;
            }
            token.push_back(c);
            ++position;
        }
    }
    SkipBlanks(text, position);
    // The token is still returned when no separator follows, so callers read a final value and
    // then see kNoPosition.
    if (AtEnd(text, position) || text[static_cast<std::size_t>(position)] != separator) {
        position = kNoPosition;
        return token;
    }
    ++position;
    SkipBlanks(text, position);
    return token;
}

// From "ab\r\ncd" at 0 it returns "ab" and moves the position to 4. Without a CR LF the position
// is lost, so callers save their start beforehand to keep the partial line.
std::string ReadCrlfLine(const std::string& text, long& position)
{
    if (position == kNoPosition) {
        return {};
    }
    const std::size_t start = static_cast<std::size_t>(position);
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
        position = kNoPosition;
        return {};
    }
    position = static_cast<long>(end + 2);
    return text.substr(start, end - start);
}

// The source is left with an empty path, so its destructor removes nothing.
ReceivedFile::ReceivedFile(ReceivedFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

ReceivedFile& ReceivedFile::operator=(ReceivedFile&& other) noexcept
{
    if (this != &other) {
        // Assigning over an owner first deletes the file it held.
        Remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

ReceivedFile::~ReceivedFile()
{
    Remove();
}

void ReceivedFile::MoveTo(const fs::path& target)
{
    std::error_code error;
    fs::rename(path_, target, error);
    // rename fails across file systems. The copy then overwrites the target, and Remove deletes
    // the source. On any other error the file is still owned and is removed later by the
    // destructor.
    if (error == std::errc::cross_device_link) {
        fs::copy_file(path_, target, fs::copy_options::overwrite_existing);
    } else if (error) {
        throw fs::filesystem_error("cannot move the upload", path_, target, error);
    }
    Remove();
}

void ReceivedFile::Remove() noexcept
{
    if (!path_.empty()) {
        std::error_code ignored; // gone already, or its folder with it
        fs::remove(path_, ignored);
        path_.clear();
    }
}

MultipartReceiver::MultipartReceiver(const std::string& contentType, fs::path folder)
    : folder_(std::move(folder))
{
    long position = 0;
    const std::string mediaType = ReadToken(contentType, position, ';');
    // Because ReadToken sets kNoPosition when no ';' follows, a bare "multipart/form-data" without
    // parameters is refused here. The type is compared without regard to case.
    if (position == kNoPosition || !boost::algorithm::iequals(mediaType, "multipart/form-data")) {
        IllegalFormat();
    }
    std::string boundary;
    // A name with no '=' ends the scan. Parameters other than boundary are ignored, and the last
    // boundary given is the one used.
    while (position != kNoPosition) {
        const std::string name = ReadToken(contentType, position, '=');
        if (position == kNoPosition) {
            break;
        }
        const std::string value = ReadToken(contentType, position, ';');
        if (boost::algorithm::iequals(name, "boundary")) {
            boundary = value;
        }
    }
    if (boundary.empty()) {
        throw HttpExceptImpl(kSource, 164, kReadUploadData, true, 400,
                             "Missing form-data boundary specification", "");
    }
    // For the boundary "xyz": dashBoundary_ is "--xyz" and delimiter_ is "\r\n--xyz".
    dashBoundary_ = "--" + boundary;
    delimiter_ = "\r\n" + dashBoundary_;
}

void MultipartReceiver::Receive(std::string_view bytes)
{
    if (state_ == State::Done) {
        return;
    }
    pending_.append(bytes);
    // The steps repeat for as long as each one changes the state. A step that leaves the state
    // unchanged has used what it could and waits for more bytes. Once Done, any remaining bytes
    // are dropped.
    for (;;) {
        const State before = state_;
        switch (state_) {
        case State::Preamble:
            ReadPreamble();
            break;
        case State::Headers:
            ReadHeaders();
            break;
        case State::Content:
            ReadContent();
            break;
        case State::Done:
            pending_.clear();
            return;
        }
        if (state_ == before) {
            return; // waits for more bytes
        }
    }
}

void MultipartReceiver::ReadPreamble()
{
    // Lines up to the one that is the delimiter line. A line already longer than that one can
    // never be it: only its last byte (maybe the CR of its end) is kept.
    long position = 0;
    for (;;) {
        const long start = position;
        const std::string line = ReadCrlfLine(pending_, position);
        if (position == kNoPosition) {
            // Only the unfinished line stays. With dashBoundary_ "--xyz", a partial line longer
            // than 6 bytes is cut to its last byte, which keeps the preamble's memory use small.
            pending_.erase(0, static_cast<std::size_t>(start));
            if (pending_.size() > dashBoundary_.size() + 1) {
                longLine_ = true;
                pending_.erase(0, pending_.size() - 1);
            }
            return;
        }
        // A line whose head was dropped is never taken as the delimiter, even if its kept tail
        // happens to match. A delimiter line must match exactly.
        const bool isDelimiter = !longLine_ && line == dashBoundary_;
        longLine_ = false;
        if (isDelimiter) {
            pending_.erase(0, static_cast<std::size_t>(position));
            state_ = State::Headers;
            return;
        }
    }
}

void MultipartReceiver::ReadHeaders()
{
    // start is the offset of the first unread header line in pending_. searched_ lets a resumed
    // search skip bytes already known to hold no CR LF.
    std::size_t start = 0;
    while (state_ == State::Headers) {
        const std::size_t end = pending_.find("\r\n", start + searched_);
        if (end == std::string::npos) {
            pending_.erase(0, start);
            // Searched again from its last byte only, which may be the CR of the line's end.
            searched_ = pending_.empty() ? 0 : pending_.size() - 1;
            // The unfinished line is counted too, so a line that never ends is also refused once
            // it goes past the limit.
            if (headerBytes_ + pending_.size() > kMaxPartHeaders) {
                IllegalFormat();
            }
            return;
        }
        searched_ = 0;
        const std::string line = pending_.substr(start, end - start);
        start = end + 2;
        headerBytes_ += line.size() + 2;
        if (headerBytes_ > kMaxPartHeaders) {
            IllegalFormat();
        }
        // HeaderLine may switch the state to Content, which ends this loop; the lines already read
        // are then erased.
        HeaderLine(line);
    }
    pending_.erase(0, start);
}

void MultipartReceiver::HeaderLine(const std::string& line)
{
    long position = 0;
    const std::string header = ReadToken(line, position, ':');
    // An empty line, or one without a header name, ends the headers.
    if (line.empty() || position == kNoPosition) {
        StartContent();
        return;
    }
    // Only Content-Disposition: form-data matters here. The last filename parameter wins, and
    // filename="" still counts as a name.
    if (!boost::algorithm::iequals(header, "Content-Disposition")) {
        return;
    }
    const std::string disposition = ReadToken(line, position, ';');
    if (!boost::algorithm::iequals(disposition, "form-data")) {
        return;
    }
    while (position != kNoPosition) {
        const std::string name = ReadToken(line, position, '=');
        if (position == kNoPosition) {
            break;
        }
        const std::string value = ReadToken(line, position, ';');
        if (boost::algorithm::iequals(name, "filename")) {
            partName_ = value;
            partNamed_ = true;
        }
    }
}

void MultipartReceiver::StartContent()
{
    // The file exists before any content arrives, so a part with empty content still yields a
    // file.
    auto [file, fd] = NewPartFile(folder_);
    partFile_ = std::move(file);
    partFd_ = std::move(fd);
    state_ = State::Content;
}

void MultipartReceiver::ReadContent()
{
    // The content ends at a delimiter followed by "--" CR LF (the last part) or by CR LF (another
    // part follows); a delimiter followed by anything else is content. Bytes that may still turn
    // out to start a delimiter stay pending until enough has arrived to tell.
    std::size_t from = 0;
    for (;;) {
        const std::size_t place = pending_.find(delimiter_, from);
        if (place == std::string::npos) {
            // With delimiter "\r\n--xyz" (7 bytes), the last 6 bytes stay pending, since they
            // could be the start of a delimiter. Everything before them is written.
            const std::size_t keep = std::min(pending_.size(), delimiter_.size() - 1);
            WriteContent(pending_.size() - keep);
            return;
        }
        const std::string_view after = std::string_view(pending_).substr(place + delimiter_.size());
        // Another part follows: the delimiter and its CR LF are erased, so pending_ now starts at
        // the next part's headers.
        if (after.substr(0, 2) == "\r\n") {
            WriteContent(place);
            pending_.erase(0, delimiter_.size() + 2);
            EndPart(false);
            return;
        }
        // This is the last part. Nothing is erased here, because the Done state clears pending_ in
        // Receive.
        if (after.substr(0, 4) == "--\r\n") {
            WriteContent(place);
            EndPart(true);
            return;
        }
        // Too few bytes follow to decide, for example just "-". The content before the delimiter
        // is written and the delimiter waits at offset 0 for the next Receive.
        if (StartsOf(after, "\r\n") || StartsOf(after, "--\r\n")) {
            WriteContent(place);
            return;
        }
        // A delimiter followed by other bytes is content, so the search resumes one byte further
        // on.
        from = place + 1;
    }
}

void MultipartReceiver::WriteContent(std::size_t count)
{
    if (count == 0) {
        return;
    }
    // A failed write answers 500, and the bytes stay in pending_.
    if (!Platform::WriteAll(partFd_.Get(), pending_.data(), count)) {
        UnableToStore();
    }
    pending_.erase(0, count);
}

// A refusal from FindRefusedCharacter comes first. Otherwise a tab, CR or LF is refused, with a
// column that counts bytes from 1; a tab at offset 3, for example, reports "character 4: the
// control character U+0009".
void RequirePartName(std::string_view name)
{
    std::optional<TextConversion::RefusedCharacter> refused = TextConversion::FindRefusedCharacter(name);
    if (!refused) {
        const std::size_t at = name.find_first_of("\t\n\r");
        if (at == std::string_view::npos) {
            return;
        }
        char code[8];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned char>(name[at]));
        refused = TextConversion::RefusedCharacter{1, at + 1, std::string("the control character ") + code};
    }
    ThrowProxyError(ErrorCode::kBadArgument,
                    "filename, character " + std::to_string(refused->column) + ": " + refused->what +
                        ", which no file name holds",
                    "filename");
}

void MultipartReceiver::EndPart(bool last)
{
    // The descriptor is closed before the file is handed over. A later part without a filename
    // keeps the earlier part's fileName but takes its own content.
    partFd_.Reset();
    if (partNamed_) {
        RequirePartName(partName_);
        result_.fileName = Utf8ToCodePage(partName_);
    }
    // A later complete part replaces an earlier one.
    result_.content = std::move(partFile_);
    found_ = true;
    partName_.clear();
    partNamed_ = false;
    // Resetting headerBytes_ makes the header limit apply to each part separately.
    headerBytes_ = 0;
    state_ = last ? State::Done : State::Headers;
}

UploadedFile MultipartReceiver::Finish()
{
    // A body without one complete part would otherwise replace the document with nothing.
    if (!found_) {
        IllegalFormat();
    }
    // A part still being received has its descriptor closed, and assigning an empty ReceivedFile
    // deletes its file.
    partFd_.Reset();
    partFile_ = ReceivedFile();
    return std::move(result_);
}

// A construction error is only recorded, so the body is still read through. receiver is used only
// while no error is recorded, and it always exists in that case. With length 0, Finish runs at
// once and records the missing part.
ReceivedUpload ReceiveUploadBody(std::istream& in, unsigned long length, const std::string& contentType,
                                 const fs::path& folder, const std::function<void(unsigned long)>& progress)
{
    unsigned long received = 0;
    ReceivedUpload outcome;
    std::optional<MultipartReceiver> receiver;
    try {
        receiver.emplace(contentType, folder);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    std::array<char, std::size_t{64} * 1024> buffer{};
    while (length > 0) {
        const auto wanted = static_cast<std::streamsize>(std::min<unsigned long>(length, buffer.size()));
        in.read(buffer.data(), wanted);
        const std::streamsize got = in.gcount();
        // When the stream ends early, the function returns without calling Finish. Destroying the
        // receiver then removes the part files it made.
        if (got <= 0) {
            outcome.complete = false;
            return outcome;
        }
        length -= static_cast<unsigned long>(got);
        received += static_cast<unsigned long>(got);
        if (progress) {
            // progress receives the running total, not the size of the piece.
            progress(received);
        }
        if (!outcome.error) {
            try {
                receiver->Receive(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
            } catch (...) {
                outcome.error = std::current_exception();
            }
        }
    }
    if (!outcome.error) {
        try {
            outcome.file = receiver->Finish();
        } catch (...) {
            outcome.error = std::current_exception();
        }
    }
    return outcome;
}

} // namespace TealProxy::HttpServer
