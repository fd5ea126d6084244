#include "WebServer/Common/RequestHelpers.h"

#include <dlib/server/server_http.h>
#include <gtest/gtest.h>

using TealProxy::HttpServer::ClientAddress;
using TealProxy::HttpServer::IsInternetExplorer;
using TealProxy::HttpServer::RequestLanguage;

namespace {

dlib::incoming_things Request(const std::string& peer)
{
    return dlib::incoming_things(peer, "127.0.0.1", 40000, 8080);
}

TEST(RequestHelpersTest, ClientAddressPrefersTheForwardedAddress)
{
    const std::pair<const char*, const char*> cases[] = {
        {"10.1.2.3:8080, 192.168.0.1", "10.1.2.3"},
        {"  10.1.2.3 \t", "10.1.2.3"},
        {"", "192.0.2.7"},
        {" , 10.1.2.3", "192.0.2.7"},
    };
    for (const auto& [header, expected] : cases) {
        dlib::incoming_things request = Request("192.0.2.7");
        request.headers["X-Forwarded-For"] = header;
        EXPECT_EQ(ClientAddress(request), expected) << '"' << header << '"';
    }
    EXPECT_EQ(ClientAddress(Request("192.0.2.7")), "192.0.2.7");
}

TEST(RequestHelpersTest, LanguageFromQueryThenHeader)
{
    dlib::incoming_things request = Request("127.0.0.1");
    EXPECT_EQ(RequestLanguage(request), "");
    request.headers["accept-language"] = "de-DE,de;q=0.9";
    EXPECT_EQ(RequestLanguage(request), "de-DE,de;q=0.9");
    request.queries["language"] = "";
    EXPECT_EQ(RequestLanguage(request), "") << "a present query entry wins even when empty";
}

TEST(RequestHelpersTest, InternetExplorerFromQueryThenHeader)
{
    dlib::incoming_things request = Request("127.0.0.1");
    EXPECT_FALSE(IsInternetExplorer(request));
    request.headers["User-Agent"] = "Mozilla/4.0 (compatible; MSIE 8.0)";
    EXPECT_TRUE(IsInternetExplorer(request));
    request.queries["User-Agent"] = "Firefox";
    EXPECT_FALSE(IsInternetExplorer(request));
}

} // namespace
