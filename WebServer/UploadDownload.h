// Whole files between the browser and a session's engine: the multipart upload of a message file
// or of a configuration package, the download of the current document and its e-mail export. The
// caller holds the session's API lock.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace dlib {
struct incoming_things;
struct outgoing_things;
} // namespace dlib

namespace TealProxy {
class ProxyApiImpl;
}

namespace TealProxy::HttpServer {

// The end of what can be read: ReadToken and ReadCrlfLine set the position to it.
inline constexpr long kNoPosition = -1;

// The next token up to the separator (or a blank), or a double-quoted token with \" escapes; moves
// the position to the next token, or to kNoPosition when nothing more follows.
std::string ReadToken(const std::string& text, long& position, char separator);

// The text up to the next CR LF; the position moves past it. Without a CR LF the line is empty and
// the position becomes kNoPosition.
std::string ReadCrlfLine(const std::string& text, long& position);

// Keeps only the part after the last '/' or '\\'.
void BaseFileName(std::string& name);

// What a multipart upload carried: the last complete part's file name (in the default code page)
// and content.
struct UploadedFile
{
    std::string fileName;
    std::string content;
};

// Parses a "multipart/form-data" body. Throws HttpExceptImpl 400 "Illegal format of upload
// request" for another content type and for a body without a complete part, and 400 when the
// content type names no boundary.
UploadedFile ParseUploadData(const std::string& contentType, const std::string& body);

// readUploadData: ParseUploadData of the request, and the empty text answer.
UploadedFile readUploadData(const dlib::incoming_things& request, dlib::outgoing_things& response);

// Hands the uploaded file to the engine as the current document; carriage returns are removed
// unless the name ends in ".vmf".
void UploadDocument(ProxyApiImpl& engine, const dlib::incoming_things& request,
                    dlib::outgoing_things& response);

// Writes the uploaded package to sessionFolder/"tempImport.cpk", replacing an older one. A failed
// write throws HttpExceptImpl 500.
void UploadConfigurationPackage(const std::filesystem::path& sessionFolder,
                                const dlib::incoming_things& request, dlib::outgoing_things& response);

// The current document formatted for its file name, as an attachment. An application error of the
// engine answers 472 with its JSON error object.
void DownloadDocument(ProxyApiImpl& engine, std::ostream& out, const dlib::incoming_things& request,
                      dlib::outgoing_things& response);

// The current document as an unsent e-mail ("<name>.eml", message/rfc822); sessionCookie is the
// session's "Set-Cookie" value, which the answer carries again.
void ExportEmail(ProxyApiImpl& engine, const std::string& sessionCookie, std::ostream& out,
                 const dlib::incoming_things& request, dlib::outgoing_things& response);

// The Content-Disposition of a download named name (default code page): "attachment;
// filename=\"...\"; filename*=UTF-8''...". The plain parameter loses control characters and has '"'
// and '\\' replaced by '_', so a file name can never break the header.
std::string AttachmentDisposition(const std::string& name, bool internetExplorer);

} // namespace TealProxy::HttpServer
