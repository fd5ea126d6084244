// An upload's "multipart/form-data" body read piece by piece as it arrives: the content of each part
// goes straight to a file of its own, so an upload costs the same little memory whatever its size
// and however its bytes are split into reads. The last complete part is the upload.
#pragma once

#include "platform/UniqueFd.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace TealProxy::HttpServer {

// The end of what can be read: ReadToken and ReadCrlfLine set the position to it.
inline constexpr long kNoPosition = -1;

// The next token up to the separator (or a blank), or a double-quoted token with \" escapes; moves
// the position to the next token, or to kNoPosition when nothing more follows.
std::string ReadToken(const std::string& text, long& position, char separator);

// The text up to the next CR LF; the position moves past it. Without a CR LF the line is empty and
// the position becomes kNoPosition.
std::string ReadCrlfLine(const std::string& text, long& position);

// A part's file name (UTF-8, as sent) becomes the name of the document or package it brings, which
// saves and downloads carry: it is held to the rule of every text (never cut at a NUL) and takes no
// tab or line end, as no file name does. Throws the argument error 50006 naming "filename".
void RequirePartName(std::string_view name);

// A file an upload was received into. Its owner removes it, unless it was moved away first.
class ReceivedFile
{
public:
    ReceivedFile() = default;
    explicit ReceivedFile(std::filesystem::path path) : path_(std::move(path)) {}
    ReceivedFile(ReceivedFile&& other) noexcept;
    ReceivedFile& operator=(ReceivedFile&& other) noexcept;
    ReceivedFile(const ReceivedFile&) = delete;
    ReceivedFile& operator=(const ReceivedFile&) = delete;
    ~ReceivedFile();

    // Empty when there is no file.
    const std::filesystem::path& Path() const { return path_; }
    // Renames the file to target, replacing a file there (copies it where the folders lie on
    // different file systems); the owner has no file afterwards. Throws filesystem_error.
    void MoveTo(const std::filesystem::path& target);

private:
    void Remove() noexcept;

    std::filesystem::path path_;
};

// What a multipart upload carried: the last complete part's file name (in the default code page)
// and the file holding its content.
struct UploadedFile
{
    std::string fileName;
    ReceivedFile content;
};

class MultipartReceiver
{
public:
    // Checks the content type: HttpExceptImpl 400 "Illegal format of upload request" for another
    // type or one without parameters, 400 "Missing form-data boundary specification" when no
    // boundary is named. The parts' files are made in folder.
    MultipartReceiver(const std::string& contentType, std::filesystem::path folder);

    // The next bytes of the body. Throws HttpExceptImpl 400 "Illegal format of upload request" for
    // a part whose headers exceed kMaxPartHeaders, 500 when a part's file cannot be written.
    void Receive(std::string_view bytes);

    // After the whole body: the last complete part. Throws HttpExceptImpl 400 "Illegal format of
    // upload request" when the body held none.
    UploadedFile Finish();

    // The most a part's header lines may take together.
    static constexpr std::size_t kMaxPartHeaders = 64 * 1024;

private:
    enum class State
    {
        Preamble, // before the first delimiter line
        Headers,  // a part's header lines
        Content,  // a part's content, up to the next delimiter
        Done      // after the closing delimiter: the rest is ignored
    };

    void ReadPreamble();
    void ReadHeaders();
    void ReadContent();
    void HeaderLine(const std::string& line);
    void StartContent();
    void WriteContent(std::size_t count);
    void EndPart(bool last);

    std::filesystem::path folder_;
    std::string dashBoundary_; // "--" + boundary: the first delimiter line
    std::string delimiter_;    // CR LF + dashBoundary_: the end of every part's content
    State state_ = State::Preamble;
    std::string pending_;      // received bytes not yet taken
    bool longLine_ = false;    // the preamble line being read is longer than any delimiter line
    std::size_t searched_ = 0; // pending header bytes known to hold no line end
    std::size_t headerBytes_ = 0;
    std::string partName_;
    bool partNamed_ = false;
    ReceivedFile partFile_;
    UniqueFd partFd_;
    bool found_ = false;
    UploadedFile result_;
};

// An upload's body as the HTTP server received it: the upload, or the error its body earned.
struct ReceivedUpload
{
    std::optional<UploadedFile> file;
    std::exception_ptr error;
    // False when the connection ended before the body did.
    bool complete = true;
};

// Reads `length` bytes of an upload's body from `in` in pieces of bounded size through a
// MultipartReceiver writing into folder. The whole body is read also after the receiver refused
// it, so that the client is ready for the answer when it comes. progress is told the bytes received
// after each piece.
ReceivedUpload ReceiveUploadBody(std::istream& in, unsigned long length, const std::string& contentType,
                                 const std::filesystem::path& folder,
                                 const std::function<void(unsigned long received)>& progress = {});

} // namespace TealProxy::HttpServer
