// The multipart parser and the four whole-file handlers against a recording engine.
#include "WebServer/Http/UploadDownload.h"

#include "WebServer/Common/HttpException.h"
#include "WebServer/Http/Admission.h"
#include "proxy/json/ProxyException.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"
#include "wire/ProxyApiImpl.h"

#include <dlib/server/server_http.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace TealProxy::HttpServer;

using TestSupport::ReadFile;

// A folder of its own for each test, removed at its end.
class Scratch : public TestSupport::ScratchFolder
{
public:
    // Each instance gets a fresh folder with this prefix; ScratchFolder owns it and removes it.
    Scratch() : ScratchFolder("teal-upload") {}
    const fs::path& Folder() const { return Path(); }
    // The names of the files in the folder.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        // Lists only the top level, in directory order, which is unspecified; the tests compare
        // whole lists only where at most one entry is expected.
        for (const auto& entry : fs::directory_iterator(Path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

// Records what the handlers give it, and answers nothing for every call they do not use.
// setDocument reads the file at the moment of the call, so the test sees the content exactly as it
// was handed over. Both getters return the recorded name and text, or throw ProxyException while
// error is set.
class RecordingEngine : public TealProxy::ProxyApiImpl
{
public:
    std::string call(const std::string&, const std::string&) override { return {}; }
    void setOption(const std::string&, const std::string&) override {}
    void clearOption(const std::string&) override {}
    void setDocument(const std::string& fileName, const std::string& path) override
    {
        documentName = fileName;
        documentPath = path;
        document = ReadFile(path);
    }
    void getDocumentFormattedByFilename(std::string& fileName, std::string& content) override
    {
        if (!error.empty()) {
            throw TealProxy::ProxyException(error);
        }
        fileName = documentName;
        content = document;
    }
    void getDocumentWithEncodedBinaryContent(std::string& fileName, std::string& content) override
    {
        // Gives the same answer as the other getter, so a handler receives the recorded document
        // or the error whichever getter it calls.
        getDocumentFormattedByFilename(fileName, content);
    }
    AutoRecoverResult saveAutoRecoverFile(const std::string&) override { return {}; }
    AutoRecoverResult deleteAutoRecoverFile() override { return {}; }

    std::string documentName;
    std::string documentPath;
    std::string document;
    // Non-empty makes both getters throw ProxyException with this text.
    std::string error;
};

// Builds a one-part multipart body with boundary XyZ. The CRLF before the closing delimiter
// belongs to the delimiter, so Body(d, "text") must parse to the content "text".
std::string Body(const std::string& disposition, const std::string& content)
{
    return "--XyZ\r\nContent-Disposition: " + disposition + "\r\nContent-Type: text/plain\r\n\r\n" + content +
           "\r\n--XyZ--\r\n";
}

// The status and text of the HTTP error the parser throws; 0 when it parsed.
std::pair<int, std::string> ParseError(const std::string& contentType, const std::string& body)
{
    // A fresh folder for each call; it goes, with any file parsed into it, when the function
    // returns.
    const Scratch scratch;
    try {
        // The parsed file is discarded, because only whether the call throws matters here.
        ParseUploadData(contentType, body, scratch.Folder());
    } catch (const HttpExceptImpl& error) {
        return {error.status(), error.what()};
    }
    return {0, ""};
}

TEST(ReadToken, QuotedAndPlainTokensWithBlanksAroundSeparators)
{
    // The value is quoted and holds an escaped quote, with blanks around both '=' and ';'.
    const std::string text = R"(a = "x\"y" ; b=c)";
    long position = 0;
    // position moves past each token and its separator: "a" stops at '=', the quoted value stops
    // at ';' with its backslash dropped, then come "b" and "c".
    EXPECT_EQ(ReadToken(text, position, '='), "a");
    EXPECT_EQ(ReadToken(text, position, ';'), "x\"y");
    EXPECT_EQ(ReadToken(text, position, '='), "b");
    EXPECT_EQ(ReadToken(text, position, ';'), "c");
    // With no separator after the last token, position is set to kNoPosition.
    EXPECT_EQ(position, kNoPosition);

    long line = 0;
    // A tail without a closing CRLF is not a line: the second call yields an empty string and sets
    // line to kNoPosition.
    EXPECT_EQ(ReadCrlfLine("one\r\ntwo", line), "one");
    EXPECT_EQ(ReadCrlfLine("one\r\ntwo", line), "");
    EXPECT_EQ(line, kNoPosition);
}

TEST(ParseUploadData, RefusesWhatIsNotACompleteMultipartBody)
{
    const std::string body = Body(R"(form-data; name="f"; filename="m.txt")", "text");
    // An HTTP error's text has the form "Error(status) message".
    const std::pair<int, std::string> illegal{400, "Error(400) Illegal format of upload request"};
    const std::pair<int, std::string> noBoundary{400, "Error(400) Missing form-data boundary specification"};
    // A multipart type with no parameters, or a boundary on another type, is an illegal format; a
    // multipart type whose boundary is absent or empty is reported as a missing boundary.
    EXPECT_EQ(ParseError("multipart/form-data", body), illegal);
    EXPECT_EQ(ParseError("text/plain; boundary=XyZ", body), illegal);
    EXPECT_EQ(ParseError("multipart/form-data; charset=utf-8", body), noBoundary);
    EXPECT_EQ(ParseError("multipart/form-data; boundary=\"\"", body), noBoundary);
    // No delimiter line, and a part that is never closed: nothing was uploaded.
    EXPECT_EQ(ParseError("multipart/form-data; boundary=Other", body), illegal);
    EXPECT_EQ(
        ParseError("multipart/form-data; boundary=XyZ", "--XyZ\r\nContent-Disposition: form-data\r\n\r\nabc"),
        illegal);
    // The same body with its real boundary parses, which shows as status 0 and empty text.
    EXPECT_EQ(ParseError("multipart/form-data; boundary=XyZ", body), (std::pair<int, std::string>{0, ""}));
}

TEST(ParseUploadData, TakesTheLastCompletePartWithItsFileName)
{
    // The preamble before the first delimiter is skipped. "--XyZ-not-a-delimiter" begins like a
    // delimiter but must not be taken for one. The second part's header uses other letter case and
    // a filename containing backslashes.
    const std::string body = "preamble\r\n--XyZ\r\n"
                             "Content-Disposition: form-data; name=\"a\"; filename=\"first.txt\"\r\n\r\n"
                             "one\r\n--XyZ-not-a-delimiter\r\n--XyZ\r\n"
                             "content-disposition: FORM-DATA; FILENAME=\"C:\\dir\\msg.txt\"\r\n\r\n"
                             "two\r\nlines\r\n--XyZ--\r\n";
    const Scratch scratch;
    // Mixed-case type, parameter name and boundary, blanks around ';' and '=', and a quoted
    // boundary are all accepted.
    const UploadedFile file =
        ParseUploadData(R"(Multipart/Form-Data ; BOUNDARY = "XyZ")", body, scratch.Folder());
    // The parser keeps backslashes as sent; the name is cut to its last component only later, in
    // UploadDocument below.
    EXPECT_EQ(file.fileName, "C:\\dir\\msg.txt");
    // The content stops before the CRLF that precedes the closing delimiter, so the inner CRLF is
    // kept.
    EXPECT_EQ(ReadFile(file.content.Path()), "two\r\nlines");
    // The first part's file went when the second replaced it.
    EXPECT_EQ(scratch.Files().size(), 1u);
}

TEST(ReadUploadData, TakesWhatTheServerReceivedBeforeRouting)
{
    const Scratch scratch;
    dlib::incoming_things request("127.0.0.1", "127.0.0.1", 1, 2);
    request.content_type = "multipart/form-data; boundary=XyZ";
    request.body = Body("form-data; filename=\"body.txt\"", "not this");
    dlib::outgoing_things response;

    // Holds a body the server already parsed. request.body carries a different file name, so the
    // test can tell which source readUploadData used.
    ReceivedUpload received;
    received.file = ParseUploadData(request.content_type, Body("form-data; filename=\"r.txt\"", "received"),
                                    scratch.Folder());
    {
        const ReceivedUploadScope scope(received);
        // While the scope lives, the received file is returned and request.body is ignored.
        const UploadedFile file = readUploadData(request, response, scratch.Folder());
        EXPECT_EQ(file.fileName, "r.txt");
        EXPECT_EQ(ReadFile(file.content.Path()), "received");
    }
    ReceivedUpload refused;
    // A received upload that failed rethrows its stored exception instead of falling back to
    // request.body.
    refused.error = std::make_exception_ptr(std::runtime_error("refused body"));
    {
        const ReceivedUploadScope scope(refused);
        EXPECT_THROW(readUploadData(request, response, scratch.Folder()), std::runtime_error);
    }
    // Outside a scope the request's own body is parsed.
    EXPECT_EQ(readUploadData(request, response, scratch.Folder()).fileName, "body.txt");
    // Empty although received is still alive: the read inside the scope took its file, and each
    // returned file went with its object.
    EXPECT_TRUE(scratch.Files().empty());
}

TEST(UploadDocument, StoresTheFileAsSent)
{
    // The content, with CR LF and a lone CR before CRLF, must be stored byte for byte. The names
    // differ in extension case, and one carries a Windows path.
    for (const std::string name : {"msg.vmf", "msg.VMF", "msg.txt", "C:\\dir\\msg.vmf"}) {
        const Scratch session;
        RecordingEngine engine;
        dlib::incoming_things request("127.0.0.1", "127.0.0.1", 1, 2);
        request.content_type = "multipart/form-data; boundary=XyZ";
        request.body = Body("form-data; name=\"f\"; filename=\"" + name + "\"", "a\r\nb\r\r\n");
        dlib::outgoing_things response;
        UploadDocument(engine, session.Folder(), request, response);
        // Only the part after the last backslash reaches the engine. For a name without one, npos
        // + 1 wraps to 0 and the whole name is expected.
        EXPECT_EQ(engine.documentName, name.substr(name.find_last_of('\\') + 1));
        // The upload is stored under the fixed name tempUpload in the session folder, whatever
        // name was sent.
        EXPECT_EQ(engine.documentPath, (session.Folder() / "tempUpload").string());
        EXPECT_EQ(engine.document, "a\r\nb\r\r\n") << name;
        // No other file is left in the session folder.
        EXPECT_EQ(session.Files(), std::vector<std::string>{"tempUpload"});
        EXPECT_EQ(response.headers["Content-Type"], "text/plain; charset=utf-8");
    }
}

TEST(UploadConfigurationPackage, ReplacesTheSessionsPackageFile)
{
    const Scratch scratch;
    const fs::path folder = scratch.Folder() / "KEY";
    fs::create_directories(folder);
    // The old file is longer, so the new one must replace it entirely and not only overwrite its
    // start.
    std::ofstream(folder / "tempImport.cpk") << "an older and longer package";
    dlib::incoming_things request("127.0.0.1", "127.0.0.1", 1, 2);
    request.content_type = "multipart/form-data; boundary=XyZ";
    // The length 6 keeps the NUL byte and the byte after it, which the literal alone would cut off
    // at the NUL.
    request.body = Body("form-data; name=\"f\"; filename=\"p.cpk\"", std::string("PK\r\n\0\x01", 6));
    dlib::outgoing_things response;
    UploadConfigurationPackage(folder, request, response);
    EXPECT_EQ(ReadFile(folder / "tempImport.cpk"), std::string("PK\r\n\0\x01", 6));
    // Checks the only entry by name here and by count on the next line.
    EXPECT_EQ(fs::directory_iterator(folder)->path().filename(), "tempImport.cpk");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(DownloadDocument, AttachmentHeadersAndTheEnginesErrorAs472)
{
    RecordingEngine engine;
    // A Unix path; only its last component may appear in the header.
    engine.documentName = "/home/u/report.tlx";
    engine.document = "MSG";
    dlib::incoming_things request("127.0.0.1", "127.0.0.1", 1, 2);
    dlib::outgoing_things response;
    std::ostringstream out;
    Admission admission("127.0.0.1");
    // The handler writes through the Passage built from out and response, so the body is expected
    // in out.
    DownloadDocument(engine, admission.Passage(out, response), request, response);
    EXPECT_EQ(out.str(), "MSG");
    EXPECT_EQ(response.headers["Content-Disposition"],
              "attachment; filename=\"report.tlx\"; filename*=UTF-8''report.tlx");
    EXPECT_EQ(response.headers["Content-Type"], "application/x-tealforms");
    EXPECT_EQ(response.headers["Content-Description"], "File Transfer");
    EXPECT_EQ(response.headers["Content-Transfer-Encoding"], "binary");

    // Makes the engine's getter throw; the handler is expected to answer 472 with the error JSON
    // as its body instead of throwing.
    engine.error = R"({"errorCode":50001})";
    dlib::outgoing_things failed;
    std::ostringstream failedOut;
    DownloadDocument(engine, admission.Passage(failedOut, failed), request, failed);
    EXPECT_EQ(failed.http_return, 472);
    EXPECT_EQ(failedOut.str(), engine.error);
    EXPECT_EQ(failed.headers["Content-Type"], "application/json; charset=utf-8");
}

TEST(ExportEmail, NamesTheFileEmlAndMarksItUnsent)
{
    // Covers a replaced extension, a missing one and a backslash path, and each must give
    // report.eml.
    for (const std::string name : {"report.tlx", "report", "dir\\report.ad3"}) {
        RecordingEngine engine;
        engine.documentName = name;
        engine.document = "TEXT";
        dlib::incoming_things request("127.0.0.1", "127.0.0.1", 1, 2);
        dlib::outgoing_things response;
        std::ostringstream out;
        Admission admission("127.0.0.1");
        // The cookie text is expected unchanged in the Set-Cookie header.
        ExportEmail(engine, "SessionMagic1=k; Path=/; HttpOnly", admission.Passage(out, response), request,
                    response);
        // The body is a minimal message header marked X-Unsent: 1, then a blank line and the
        // document text.
        EXPECT_EQ(out.str(), "Content-Type: text/plain;\r\nX-Unsent: 1\r\n\r\nTEXT");
        EXPECT_EQ(response.headers["Content-Disposition"],
                  "attachment; filename=\"report.eml\"; filename*=UTF-8''report.eml");
        EXPECT_EQ(response.headers["Content-Type"], "message/rfc822");
        EXPECT_EQ(response.headers["Set-Cookie"], "SessionMagic1=k; Path=/; HttpOnly");
    }
}

TEST(AttachmentDisposition, NonAsciiNamesAndNamesThatWouldBreakTheHeader)
{
    // The plain name is ASCII: a character beyond it is one '_', whatever its length in UTF-8.
    EXPECT_EQ(AttachmentDisposition("\xc3\xa4rger.tlx", false),
              "attachment; filename=\"_rger.tlx\"; filename*=UTF-8''%c3%a4rger.tlx");
    // A 3-byte and a 4-byte UTF-8 character each become one '_', giving "__.ad3". filename*
    // percent-encodes every one of their bytes in lower-case hex.
    EXPECT_EQ(AttachmentDisposition("\xe6\x8a\xa5\xf0\x9f\xa7\xad.ad3", false),
              "attachment; filename=\"__.ad3\"; filename*=UTF-8''%e6%8a%a5%f0%9f%a7%ad.ad3");
    // With true, the plain name is itself percent-encoded, and filename* encodes that text again,
    // so each '%' becomes %25.
    EXPECT_EQ(AttachmentDisposition("\xc3\xa4rger.tlx", true),
              "attachment; filename=\"%c3%a4rger.tlx\"; filename*=UTF-8''%25c3%25a4rger.tlx");
    // In the plain name, the quote and the backslash become '_' and CR LF are dropped, while ';',
    // ':' and the space stay. In filename*, each of these is encoded except ':'.
    const std::string header = AttachmentDisposition("a\"b\r\nSet-Cookie: x;\\.tlx", false);
    EXPECT_EQ(header.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(header, "attachment; filename=\"a_bSet-Cookie: x;_.tlx\"; "
                      "filename*=UTF-8''a%22b%0d%0aSet-Cookie:%20x%3b%5c.tlx");
}

} // namespace
