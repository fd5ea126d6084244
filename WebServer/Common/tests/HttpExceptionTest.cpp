/*
 * Tests HttpExceptImpl's text and status and the lines it logs, plus lostConnection and the
 * extension-to-content-type table of ContentTypeFor.
 */
#include "WebServer/Common/HttpException.h"

#include "WebServer/Common/ContentTypes.h"
#include "base/log/ProgramLog.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using TealProxy::HttpServer::HttpExceptImpl;

namespace {

TEST(HttpExceptionTest, TextCarriesStatusMessageAndDetail)
{
    struct Case
    {
        std::uint16_t status;
        std::optional<std::string> message;
        std::string detail;
        const char* text;
    };
    // Without a message the detail is dropped and the text is just "Error(500)". The message and
    // detail are joined with no separator, so "Wrong Format " supplies its own space, and an empty
    // message still leaves the trailing space.
    const Case cases[] = {
        {404, "Not Found", "", "Error(404) Not Found"},
        {500, std::nullopt, "ignored without a message", "Error(500)"},
        {400, "Wrong Format ", "x/../y", "Error(400) Wrong Format x/../y"},
        {403, "", "", "Error(403) "},
    };
    for (const Case& c : cases) {
        const HttpExceptImpl e("HelperFunctions", 1, "f", false, c.status, c.message, c.detail);
        EXPECT_STREQ(e.what(), c.text);
        EXPECT_EQ(e.status(), c.status);
    }
}

// A logged refusal says what was refused and why, escaped as outside text is, and names no place in
// the source; a failure (5xx but 503) is logged as one.
TEST(HttpExceptionTest, LogLinesGiveTheReasonAndNoSourceLocation)
{
    const TestSupport::ScratchFolder scratch("teal-httperror");
    const fs::path log = scratch / "http.log";
    // The log goes to the scratch folder and is set back to "" before it is read, so later tests
    // do not write into it.
    ProgramLog::SetLogFile(log.string(), 1, 5000000);
    // The detail holds a newline; the log must show it as the two characters \n, so it cannot
    // start a line of its own.
    const HttpExceptImpl refused("src\\front/FileRequest.cpp", 77, "TealProxy::HttpServer::FileRequest", true,
                                 400, "Wrong Format ", "a/\nforged line");
    const HttpExceptImpl busy("Busy.cpp", 2, "Busy", true, 503, "Too many sessions.");
    const HttpExceptImpl failed("Failed.cpp", 3, "Failed", true, 500, "Lost connection to server");
    const HttpExceptImpl quiet("Quiet.cpp", 1, "Quiet", false, 404, "Not Found", "");
    TealProxy::HttpServer::LogRefusal(405, "not for \"DELETE\"");
    ProgramLog::SetLogFile("", 1, 5000000);

    const std::string text = TestSupport::ReadFile(log);
    for (const char* line :
         {"request refused (400): Wrong Format a/\\nforged line\n",
          "request refused (503): Too many sessions.\n", "failure (500): Lost connection to server\n",
          "request refused (405): not for \"DELETE\"\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // Source file names, function names and the raw newline must all be absent from the log.
    for (const char* place : {"FileRequest", ".cpp", "Quiet", "Busy", "Failed", "\nforged line"}) {
        EXPECT_EQ(text.find(place), std::string::npos) << place << "\n" << text;
    }
}

TEST(HttpExceptionTest, LostConnectionIsAnInternalError)
{
    try {
        TealProxy::HttpServer::lostConnection();
    } catch (const HttpExceptImpl& e) {
        EXPECT_EQ(e.status(), 500);
        EXPECT_STREQ(e.what(), "Error(500) Lost connection to server");
    }
}

TEST(ContentTypesTest, ExtensionsMapExactly)
{
    using TealProxy::HttpServer::ContentTypeFor;
    // Lookups match exact case only. Unknown extensions, "gz" and the empty extension fall back to
    // text/plain with utf-8, while "cpk" maps to application/octet-stream.
    const std::pair<const char*, const char*> cases[] = {
        {"html", "text/html"},
        {"htm", "text/html"},
        {"css", "text/css; charset=utf-8"},
        {"xml", "text/xml; charset=utf-8"},
        {"js", "application/x-javascript; charset=utf-8"},
        {"jpe", "image/jpeg"},
        {"png", "image/png"},
        {"PNG", "text/plain; charset=utf-8"}, // exact case only
        {"gz", "text/plain; charset=utf-8"},
        {"", "text/plain; charset=utf-8"},
        {"cpk", "application/octet-stream"},
        {"svg", "image/svg+xml"},
    };
    for (const auto& [extension, type] : cases) {
        EXPECT_EQ(ContentTypeFor(extension), type) << extension;
    }
}

} // namespace
