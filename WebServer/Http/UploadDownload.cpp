/*
 * Receives uploaded files and sends the current document as an attachment. An upload comes either
 * from the multipart body the HTTP server already received for this thread (set by
 * ReceivedUploadScope) or by parsing the request body here, and readUploadData hands it out once.
 * The upload verbs store it under fixed names in the session folder. Downloads and e-mail exports
 * wrap the client's AnswerPassage in an Attachment: the headers are set once the engine names the
 * file. An engine ProxyException turns the answer into 472 with its JSON instead.
 */
#include "WebServer/Http/UploadDownload.h"

#include "WebServer/Common/ContentTypes.h"
#include "WebServer/Common/HttpException.h"
#include "WebServer/Common/RequestHelpers.h"
#include "WebServer/RunModes/ProcessSettings.h"
#include "base/config/InstallationChangeRule.h"
#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"
#include "base/text/CodePage.h"
#include "base/text/PercentEncode.h"
#include "proxy/json/ProxyError.h"
#include "proxy/json/ProxyException.h"
#include "wire/ProxyApiImpl.h"

#include <algorithm>
#include <dlib/server/server_http.h>
#include <exception>
#include <functional>
#include <stdexcept>

using TextConversion::CodePageToUtf8;
using TextConversion::percentEncode;

namespace TealProxy::HttpServer {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSource = "UploadDownload";

// The upload the HTTP server received for the request this thread answers (ReceivedUploadScope).
thread_local ReceivedUpload* currentUpload = nullptr;

// Answers 500 with the given message; the upload handlers reach it only after logging why storing
// failed.
[[noreturn]] void UnableToStore(const char* function, const char* what)
{
    throw HttpExceptImpl(kSource, 210, function, true, 500, what, "");
}

bool IsControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // Control characters are bytes 0x00 to 0x1F and DEL (0x7F).
    return byte < 0x20 || byte == 0x7f;
}

// The plain "filename" parameter is read as ISO-8859-1 or ASCII by the browsers that read it at all
// (the others take "filename*"): each character of the UTF-8 name beyond ASCII becomes one '_'.
std::string AsciiFallback(const std::string& utf8)
{
    std::string ascii;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Example: "café.pdf" in UTF-8 ends in bytes C3 A9; C3 is a lead byte and gives '_', and
        // A9 is a continuation byte and gives nothing, so the result is "caf_.pdf".
        if (byte < 0x80) {
            ascii += c;
        } else if ((byte & 0xC0) != 0x80) {
            ascii += '_'; // a lead byte, or one that belongs to no character: one mark each
        }
    }
    return ascii;
}

void AttachmentHeaders(const std::string& name, const dlib::incoming_things& request,
                       dlib::outgoing_things& response)
{
    response.headers["Content-Description"] = "File Transfer";
    response.headers["Content-Disposition"] = AttachmentDisposition(name, IsInternetExplorer(request));
}

// The current document on its way to the browser as an attachment: once its name is known the
// headers it names are set, the text that goes before it (an e-mail's head) is sent, then the
// document as it arrives. The engine's application error goes out instead as 472 with its JSON
// error object, and nothing of the attachment.
class Attachment final : public AnswerPassage
{
public:
    // Every member is a reference or a view, so an Attachment must not outlive the file name, text
    // and header function it is given.
    Attachment(AnswerPassage& to, const std::string& fileName, std::string_view before,
               const std::function<void(const std::string& baseName)>& headers)
        : to_(to), fileName_(fileName), before_(before), headers_(headers)
    {
    }

    void Begin(int status, std::size_t length) noexcept override
    {
        // Begin is noexcept: a failure to set headers is logged and the document is still sent.
        try {
            std::string name = fileName_;
            // The header callback only ever sees the name without its folders.
            BaseFileName(name);
            headers_(name);
        } catch (const std::exception& error) {
            ProgramLog::Log(std::string("a download's headers could not be set: ") + error.what());
        }
        // The announced length includes the text sent before the document; the 42-byte e-mail head
        // on a 1000-byte document announces 1042.
        to_.Begin(status, before_.size() + length);
        if (!before_.empty()) {
            to_.Pass(before_);
        }
    }
    bool Pass(std::string_view bytes) noexcept override { return to_.Pass(bytes); }

private:
    AnswerPassage& to_;
    // Refers to PassAttachment's local, which passDocument fills, and is read only when Begin is
    // called.
    const std::string& fileName_;
    std::string_view before_;
    const std::function<void(const std::string&)>& headers_;
};

void PassAttachment(ProxyApiImpl& engine, ProxyApiImpl::DocumentForm form, AnswerPassage& passage,
                    dlib::outgoing_things& response, std::string_view before,
                    const std::function<void(const std::string& baseName)>& headers)
{
    std::string fileName;
    Attachment attachment(passage, fileName, before, headers);
    try {
        engine.passDocument(form, fileName, attachment);
    } catch (const ProxyException& error) {
        response.headers["Content-Type"] = ContentTypeJson;
        const std::string& json = error.Json();
        passage.Begin(472, json.size());
        passage.Pass(json);
    }
}

} // namespace

void BaseFileName(std::string& name)
{
    // Strips through the last '/' or '\\', so "C:\\docs\\a.txt" becomes "a.txt"; a name without
    // either is left as it is.
    const std::size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos) {
        name.erase(0, cut + 1);
    }
}

UploadedFile ParseUploadData(const std::string& contentType, const std::string& body, const fs::path& folder)
{
    // The multipart parts are written under folder as they are received, and Finish gives the
    // uploaded file.
    MultipartReceiver receiver(contentType, folder);
    receiver.Receive(body);
    return receiver.Finish();
}

ReceivedUploadScope::ReceivedUploadScope(ReceivedUpload& upload)
{
    // This thread's upload is set until the scope ends; readUploadData finds it through
    // currentUpload.
    currentUpload = &upload;
}

ReceivedUploadScope::~ReceivedUploadScope()
{
    currentUpload = nullptr;
}

UploadedFile readUploadData(const dlib::incoming_things& request, dlib::outgoing_things& response,
                            const fs::path& folder)
{
    UploadedFile file;
    if (currentUpload != nullptr) {
        // A failure met while receiving the upload is rethrown here, to the handler that asked for
        // the file.
        if (currentUpload->error) {
            std::rethrow_exception(currentUpload->error);
        }
        // The received file can be taken once; a second read throws a logic_error.
        if (!currentUpload->file) {
            throw std::logic_error("the received upload was taken already");
        }
        file = std::move(*currentUpload->file);
        currentUpload->file.reset();
    } else {
        // Without a received upload, the whole body already held in the request is parsed here.
        std::error_code ignored; // a folder that cannot be made shows when the parts are written
        fs::create_directories(folder, ignored);
        file = ParseUploadData(request.content_type, request.body, folder);
    }
    // Both paths set a text Content-Type for the answer.
    response.headers["Content-Type"] = ContentTypeText;
    return file;
}

void UploadDocument(ProxyApiImpl& engine, const fs::path& sessionFolder, const dlib::incoming_things& request,
                    dlib::outgoing_things& response)
{
    UploadedFile file = readUploadData(request, response, sessionFolder);
    // The engine is given the name without its folders; the content itself is always stored as
    // "tempUpload".
    BaseFileName(file.fileName);
    const fs::path path = sessionFolder / "tempUpload";
    try {
        // Stored as sent: the engine tells a packet, whose carriage returns are data, from a text.
        fs::create_directory(sessionFolder);
        file.content.MoveTo(path);
    } catch (const std::exception& error) {
        ProgramLog::Log("storing an upload: " + ProgramLog::LoggedText(error.what()));
        UnableToStore("TealProxy::HttpServer::Session::UploadDocument", "Unable to store the uploaded file");
    }
    // setDocument is reached only after the file was stored.
    engine.setDocument(file.fileName, path.string());
}

void RequirePackageImportAllowed()
{
    // The engine's import answers by the same rule.
    if (!TealConfig::InstallationChangesAllowed(ProcessSettings::limitedFileAccess)) {
        ThrowProxyError(ErrorCode::kFileOperation, "importConfigPackage");
    }
}

void UploadConfigurationPackage(const fs::path& sessionFolder, const dlib::incoming_things& request,
                                dlib::outgoing_things& response)
{
    UploadedFile file = readUploadData(request, response, sessionFolder);
    try {
        fs::create_directory(sessionFolder);
        // The package is stored under the fixed name "tempImport.cpk" in the session folder.
        file.content.MoveTo(sessionFolder / "tempImport.cpk");
    } catch (const std::exception& error) {
        ProgramLog::Log("storing an upload: " + ProgramLog::LoggedText(error.what()));
        UnableToStore("TealProxy::HttpServer::Session::UploadConfigurationPackage",
                      "Unable to store the uploaded configuration package");
    }
}

void DownloadDocument(ProxyApiImpl& engine, AnswerPassage& passage, const dlib::incoming_things& request,
                      dlib::outgoing_things& response)
{
    // No text goes before a download; its type and encoding headers are set once the engine names
    // the file.
    PassAttachment(engine, ProxyApiImpl::DocumentForm::kFormattedByFilename, passage, response, {},
                   [&](const std::string& fileName) {
                       AttachmentHeaders(fileName, request, response);
                       response.headers["Content-Type"] = "application/x-tealforms";
                       response.headers["Content-Transfer-Encoding"] = "binary";
                   });
}

void ExportEmail(ProxyApiImpl& engine, const std::string& sessionCookie, AnswerPassage& passage,
                 const dlib::incoming_things& request, dlib::outgoing_things& response)
{
    PassAttachment(engine, ProxyApiImpl::DocumentForm::kWithEncodedBinaryContent, passage, response,
                   "Content-Type: text/plain;\r\nX-Unsent: 1\r\n\r\n", [&](const std::string& fileName) {
                       // The document's extension is replaced, so "report.tf" is offered as
                       // "report.eml".
                       const std::string name =
                           std::filesystem::path(fileName).replace_extension("eml").string();
                       AttachmentHeaders(name, request, response);
                       response.headers["Content-Type"] = "message/rfc822";
                       response.headers["Content-Transfer-Encoding"] = "binary";
                       // The session cookie is set again with the export.
                       response.headers["Set-Cookie"] = sessionCookie;
                   });
}

std::string AttachmentDisposition(const std::string& name, bool internetExplorer)
{
    // The name is converted to UTF-8 first; both filename parameters are built from that text.
    const std::string utf8 = CodePageToUtf8(name);
    std::string plain;
    if (internetExplorer) {
        // For Internet Explorer only the stem is percent-encoded and the extension after the last
        // dot is kept as it is: "é.pdf" keeps ".pdf" unencoded.
        const std::size_t dot = utf8.rfind('.');
        const std::size_t stem = dot == std::string::npos ? utf8.size() : dot;
        plain = percentEncode(utf8.substr(0, stem)) + utf8.substr(stem);
    } else {
        plain = AsciiFallback(utf8);
    }
    // Control characters are removed, and quotes and backslashes become '_', so the plain name
    // cannot end the quoted parameter early.
    std::erase_if(plain, IsControl);
    std::replace_if(
        plain.begin(), plain.end(), [](char c) { return c == '"' || c == '\\'; }, '_');

    // percentEncode leaves the header's own special characters; they are encoded as well.
    std::string extended;
    // Remaining special characters are written as '%' and two lowercase hex digits: '"' becomes
    // "%22" and ';' becomes "%3b".
    for (const char c : percentEncode(internetExplorer ? plain : utf8)) {
        if (IsControl(c) || c == '"' || c == '\\' || c == ';' || c == ',' || c == '\'') {
            static constexpr char hex[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(c);
            extended += '%';
            extended += hex[byte >> 4];
            extended += hex[byte & 0x0f];
        } else {
            extended += c;
        }
    }
    return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + extended;
}

} // namespace TealProxy::HttpServer
