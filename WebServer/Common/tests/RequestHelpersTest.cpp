/*
 * Tests RequestLanguage and IsInternetExplorer, each of which takes a query entry over the header
 * of the same name. A query entry wins even when it is empty or contradicts the header.
 */
#include "WebServer/Common/RequestHelpers.h"

#include <dlib/server/server_http.h>
#include <gtest/gtest.h>

using TealProxy::HttpServer::IsInternetExplorer;
using TealProxy::HttpServer::RequestLanguage;

namespace {

// A request with no headers or queries, from the given peer.
dlib::incoming_things Request(const std::string& peer)
{
    return dlib::incoming_things(peer, "127.0.0.1", 40000, 8080);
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
    // The query says otherwise, so the MSIE header no longer counts.
    request.queries["User-Agent"] = "Firefox";
    EXPECT_FALSE(IsInternetExplorer(request));
}

} // namespace
