// Whole files between the browser and a session's engine: the multipart upload of a message file
// or of a configuration package, the download of the current document and its e-mail export. The
// caller holds the session's API lock.
#pragma once

#include "WebServer/Http/MultipartReceiver.h"

#include <filesystem>
#include <ostream>
#include <string>

namespace dlib {
struct incoming_things;
struct outgoing_things;
} // namespace dlib

namespace TealProxy {
class AnswerPassage;
class ProxyApiImpl;
} // namespace TealProxy

namespace TealProxy::HttpServer {

// Keeps only the part after the last '/' or '\\'.
void BaseFileName(std::string& name);

// The whole body of a "multipart/form-data" upload at once, through a MultipartReceiver writing
// into folder; throws as it does.
UploadedFile ParseUploadData(const std::string& contentType, const std::string& body,
                             const std::filesystem::path& folder);

// While a scope lasts, readUploadData on its thread takes the upload the HTTP server received
// before it routed the request (it reads an upload's body into a file as it arrives, not into the
// request record; the router then answers on the same thread).
class ReceivedUploadScope
{
public:
    explicit ReceivedUploadScope(ReceivedUpload& upload);
    ~ReceivedUploadScope();
    ReceivedUploadScope(const ReceivedUploadScope&) = delete;
    ReceivedUploadScope& operator=(const ReceivedUploadScope&) = delete;
};

// readUploadData: the upload of the current ReceivedUploadScope (its error thrown), or else
// ParseUploadData of the request's body into folder; and the empty text answer.
UploadedFile readUploadData(const dlib::incoming_things& request, dlib::outgoing_things& response,
                            const std::filesystem::path& folder);

// Hands the uploaded file to the engine as the current document: stored as sent as
// sessionFolder/"tempUpload" (replacing the one before); the engine is given its path and takes
// the carriage returns out of a text itself. A failed store throws HttpExceptImpl 500.
void UploadDocument(ProxyApiImpl& engine, const std::filesystem::path& sessionFolder,
                    const dlib::incoming_things& request, dlib::outgoing_things& response);

// A package is uploaded only to be imported, which changes the installation for every user: where
// the engine would refuse the import (a server's browsers, unless Server/BrowsersAdminister allows
// them), the upload is refused with the same error 50014 (ProxyException), before anything is kept.
void RequirePackageImportAllowed();

// Stores the uploaded package as sessionFolder/"tempImport.cpk", replacing an older one, for the
// engine's import, which removes it. A failed store throws HttpExceptImpl 500.
void UploadConfigurationPackage(const std::filesystem::path& sessionFolder,
                                const dlib::incoming_things& request, dlib::outgoing_things& response);

// The current document formatted for its file name, as an attachment, passed to the browser
// through passage as the engine sends it (never held whole), with the length it announced. An
// application error of the engine answers 472 with its JSON error object.
void DownloadDocument(ProxyApiImpl& engine, AnswerPassage& passage, const dlib::incoming_things& request,
                      dlib::outgoing_things& response);

// The current document as an unsent e-mail ("<name>.eml", message/rfc822), passed on as a
// download is; sessionCookie is the session's "Set-Cookie" value, which the answer carries again.
void ExportEmail(ProxyApiImpl& engine, const std::string& sessionCookie, AnswerPassage& passage,
                 const dlib::incoming_things& request, dlib::outgoing_things& response);

// The Content-Disposition of a download named name (default code page): "attachment;
// filename=\"...\"; filename*=UTF-8''...". The plain parameter is the name's ASCII fallback for
// browsers that do not read the other: each character beyond ASCII becomes '_' (for Internet
// Explorer, which reads it as UTF-8 percent-encoded, the name so encoded); it loses control
// characters and has '"' and '\\' replaced by '_', so a file name can never break the header.
std::string AttachmentDisposition(const std::string& name, bool internetExplorer);

} // namespace TealProxy::HttpServer
