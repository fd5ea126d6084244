/*
 * Moves documents and configuration packages between the browser and a session. ParseUploadData
 * takes a multipart/form-data body apart with ReadToken and ReadCrlfLine. The two share a position
 * that becomes kNoPosition when input runs out or a separator is missing, and every read after
 * that answers empty. Upload handlers strip the path from the file name and hand the content to
 * the engine or write it to a file in the session folder. Download handlers fetch the document
 * from the engine and set attachment headers built by AttachmentDisposition. Engine errors are
 * answered as 472 with the exception's JSON.
 */
#include "WebServer/UploadDownload.h"

#include "WebServer/Common/ContentTypes.h"
#include "WebServer/Common/HttpException.h"
#include "WebServer/Common/ProxyApiImpl.h"
#include "WebServer/Common/ProxyException.h"
#include "WebServer/Common/RequestHelpers.h"
#include "base/text/CodePage.h"
#include "base/text/PercentEncode.h"

#include <algorithm>
#include <boost/algorithm/string/predicate.hpp>
#include <dlib/server/server_http.h>
#include <fstream>
#include <system_error>

namespace TealProxy::HttpServer {
namespace {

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

bool IsControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// A message file whose extension is exactly ".vmf" is binary: its carriage returns are data.
bool IsVmfFile(const std::string& name)
{
    // The match is case-sensitive: a.vmf counts as binary, a.VMF does not, and a name without a
    // dot never does.
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && name.compare(dot, std::string::npos, ".vmf") == 0;
}

void AnswerProxyError(const ProxyException& error, std::ostream& out, dlib::outgoing_things& response)
{
    response.http_return = 472;
    response.headers["Content-Type"] = ContentTypeJson;
    out << error.Json();
}

void AttachmentHeaders(const std::string& name, const dlib::incoming_things& request,
                       dlib::outgoing_things& response)
{
    response.headers["Content-Description"] = "File Transfer";
    response.headers["Content-Disposition"] = AttachmentDisposition(name, IsInternetExplorer(request));
}

} // namespace

// Reads one token, quoted or plain, and then expects separator. For name = "x" ; y with '=', it
// answers name and leaves position at the quote. A second call with ';' answers x and leaves
// position at y. When the separator is missing, the token is still answered but position becomes
// kNoPosition.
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
                // An unclosed quote ends the input: the token read so far is answered.
                position = kNoPosition;
                return token;
            }
            const char c = text[static_cast<std::size_t>(position)];
            if (c == '"') {
                ++position;
                break;
            }
            // Only a backslash directly before a quote is an escape; any other backslash is kept
            // in the token.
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
            // A plain token also ends at a blank. In a b= with '=', the token is a, and the check
            // below then finds b where '=' should be.
            if (c == separator || IsBlank(c)) {
                break;
            }
            token.push_back(c);
            ++position;
        }
    }
    SkipBlanks(text, position);
    if (AtEnd(text, position) || text[static_cast<std::size_t>(position)] != separator) {
        position = kNoPosition;
        return token;
    }
    ++position;
    SkipBlanks(text, position);
    return token;
}

// Answers the text up to the next CRLF and moves past it. A last line without a CRLF is dropped,
// and position becomes kNoPosition.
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

void BaseFileName(std::string& name)
{
    // Both slash kinds are cut, so C:\docs\a.txt and dir/a.txt both become a.txt.
    const std::size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos) {
        name.erase(0, cut + 1);
    }
}

UploadedFile ParseUploadData(const std::string& contentType, const std::string& body)
{
    long position = 0;
    // The media type must be followed by ';'. A bare multipart/form-data with no parameters is
    // refused.
    const std::string mediaType = ReadToken(contentType, position, ';');
    if (position == kNoPosition || !boost::algorithm::iequals(mediaType, "multipart/form-data")) {
        IllegalFormat();
    }
    std::string boundary;
    // Reads name=value pairs until one lacks its separator; when boundary appears twice, the later
    // value wins.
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

    UploadedFile result;
    bool partFound = false;
    long at = 0;
    std::string delimiter = "--" + boundary;
    // Lines before the first delimiter line are skipped; a body that has no delimiter line is
    // refused.
    for (;;) {
        const std::string line = ReadCrlfLine(body, at);
        if (at == kNoPosition) {
            IllegalFormat();
        }
        if (line == delimiter) {
            break;
        }
    }
    // Later delimiters are searched for together with the CRLF before them, so that CRLF is not
    // counted as part of the content.
    delimiter = "\r\n" + delimiter;
    for (;;) {
        std::string fileName;
        bool named = false;
        // A line without ':' ends the headers just as the blank line does, and the content is
        // taken to start after it.
        for (;;) {
            const std::string line = ReadCrlfLine(body, at);
            if (at == kNoPosition) {
                break;
            }
            long linePosition = 0;
            const std::string header = ReadToken(line, linePosition, ':');
            if (line.empty() || linePosition == kNoPosition) {
                break;
            }
            if (!boost::algorithm::iequals(header, "Content-Disposition")) {
                continue;
            }
            const std::string disposition = ReadToken(line, linePosition, ';');
            if (!boost::algorithm::iequals(disposition, "form-data")) {
                continue;
            }
            while (linePosition != kNoPosition) {
                const std::string name = ReadToken(line, linePosition, '=');
                if (linePosition == kNoPosition) {
                    break;
                }
                const std::string value = ReadToken(line, linePosition, ';');
                if (boost::algorithm::iequals(name, "filename")) {
                    fileName = value;
                    named = true;
                }
            }
        }
        if (at == kNoPosition) {
            break;
        }
        const std::size_t contentStart = static_cast<std::size_t>(at);
        std::size_t place = body.find(delimiter, contentStart);
        bool last = false;
        // A match counts only when followed by CRLF, or by --CRLF for the last part. Any other
        // match inside the content is passed over by searching again from one byte later.
        while (place != std::string::npos) {
            const std::size_t after = place + delimiter.size();
            if (body.compare(after, 4, "--\r\n") == 0) {
                last = true;
                break;
            }
            if (body.compare(after, 2, "\r\n") == 0) {
                break;
            }
            place = body.find(delimiter, place + 1);
        }
        if (place == std::string::npos) {
            break;
        }
        // Each complete part replaces the content of the one before it. The file name, though,
        // stays from the last part that gave one.
        if (named) {
            result.fileName = Utf8ToCodePage(fileName);
        }
        result.content = body.substr(contentStart, place - contentStart);
        partFound = true;
        if (last) {
            break;
        }
        at = static_cast<long>(place + delimiter.size() + 2);
    }
    // A body without one complete part would otherwise replace the document with nothing.
    if (!partFound) {
        IllegalFormat();
    }
    return result;
}

UploadedFile readUploadData(const dlib::incoming_things& request, dlib::outgoing_things& response)
{
    UploadedFile file = ParseUploadData(request.content_type, request.body);
    response.headers["Content-Type"] = ContentTypeText;
    return file;
}

void UploadDocument(ProxyApiImpl& engine, const dlib::incoming_things& request,
                    dlib::outgoing_things& response)
{
    UploadedFile file = readUploadData(request, response);
    BaseFileName(file.fileName);
    if (!IsVmfFile(file.fileName)) {
        // Other files lose every carriage return, so CRLF line ends become LF.
        std::erase(file.content, '\r');
    }
    engine.setDocument(file.fileName, file.content);
}

void UploadConfigurationPackage(const std::filesystem::path& sessionFolder,
                                const dlib::incoming_things& request, dlib::outgoing_things& response)
{
    const UploadedFile file = readUploadData(request, response);
    // The package always goes to the same name. Errors from creating the folder and removing an
    // old file are ignored, so only the write's stream state decides success.
    const std::filesystem::path path = sessionFolder / "tempImport.cpk";
    std::error_code error;
    std::filesystem::create_directory(sessionFolder, error);
    std::filesystem::remove(path, error);
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(file.content.data(), static_cast<std::streamsize>(file.content.size()));
    stream.close();
    if (!stream) {
        throw HttpExceptImpl(kSource, 210, "TealProxy::HttpServer::Session::UploadConfigurationPackage", true,
                             500, "Unable to store the uploaded configuration package", "");
    }
}

void DownloadDocument(ProxyApiImpl& engine, std::ostream& out, const dlib::incoming_things& request,
                      dlib::outgoing_things& response)
{
    std::string fileName;
    std::string document;
    try {
        engine.getDocumentFormattedByFilename(fileName, document);
    } catch (const ProxyException& error) {
        AnswerProxyError(error, out, response);
        return;
    }
    out << document;
    BaseFileName(fileName);
    AttachmentHeaders(fileName, request, response);
    response.headers["Content-Type"] = "application/x-tealforms";
    response.headers["Content-Transfer-Encoding"] = "binary";
}

void ExportEmail(ProxyApiImpl& engine, const std::string& sessionCookie, std::ostream& out,
                 const dlib::incoming_things& request, dlib::outgoing_things& response)
{
    std::string fileName;
    std::string document;
    try {
        engine.getDocumentWithEncodedBinaryContent(fileName, document);
    } catch (const ProxyException& error) {
        AnswerProxyError(error, out, response);
        return;
    }
    out << "Content-Type: text/plain;\r\nX-Unsent: 1\r\n\r\n" << document;
    BaseFileName(fileName);
    // report.doc becomes report.eml; a name without an extension gets .eml added.
    const std::string name = std::filesystem::path(fileName).replace_extension("eml").string();
    AttachmentHeaders(name, request, response);
    response.headers["Content-Type"] = "message/rfc822";
    response.headers["Content-Transfer-Encoding"] = "binary";
    response.headers["Set-Cookie"] = sessionCookie;
}

std::string AttachmentDisposition(const std::string& name, bool internetExplorer)
{
    std::string plain = name;
    // When internetExplorer is true, only the stem is percent-encoded, so the extension stays
    // readable.
    if (internetExplorer) {
        plain = CodePageToUtf8(name);
        const std::size_t dot = plain.rfind('.');
        const std::size_t stem = dot == std::string::npos ? plain.size() : dot;
        plain = percentEncode(plain.substr(0, stem)) + plain.substr(stem);
    }
    // Control bytes are removed and quotes and backslashes become underscores, so the quoted
    // filename value cannot end early.
    std::erase_if(plain, IsControl);
    std::replace_if(
        plain.begin(), plain.end(), [](char c) { return c == '"' || c == '\\'; }, '_');

    // percentEncode leaves the header's own special characters; they are encoded as well.
    std::string extended;
    // filename* always carries UTF-8 with percent escapes. When internetExplorer is true, it
    // starts from the plain name already cleaned and encoded above.
    for (const char c : percentEncode(CodePageToUtf8(internetExplorer ? plain : name))) {
        // Each listed byte becomes % and two lower-case hex digits: ';' (0x3b) becomes %3b.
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
