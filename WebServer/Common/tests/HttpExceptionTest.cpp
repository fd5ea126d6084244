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

TEST(HttpExceptionTest, LogLineNamesFunctionFileAndLine)
{
    const TestSupport::ScratchFolder scratch("teal-httperror");
    const fs::path log = scratch / "http.log";
    ProgramLog::SetLogFile(log.string(), 1, 5000000);
    const HttpExceptImpl logged("src\\front/FileRequest.cpp", 77, "TealProxy::HttpServer::FileRequest", true,
                                404, "Not Found", "");
    const HttpExceptImpl quiet("Quiet.cpp", 1, "Quiet", false, 404, "Not Found", "");
    ProgramLog::SetLogFile("", 1, 5000000);

    const std::string text = TestSupport::ReadFile(log);
    const std::string expected =
        "error(404) in TealProxy::HttpServer::FileRequest@FileRequest.cpp:77 Not Found\n";
    ASSERT_GE(text.size(), expected.size());
    EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
    EXPECT_EQ(text.find("Quiet"), std::string::npos);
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
