#include "WebServer/Http/StatusText.h"

// Boost.Beast's string header uses std::ostream without including it, so it comes first.
// clang-format off
#include <ostream>
#include <boost/beast/http/status.hpp>
// clang-format on

namespace TealProxy::HttpServer {

std::string StatusText(unsigned short status)
{
    if (status == 472) {
        return "Application Error";
    }
    namespace http = boost::beast::http;
    if (http::int_to_status(status) == http::status::unknown) {
        return "Error";
    }
    return std::string(http::obsolete_reason(static_cast<http::status>(status)));
}

} // namespace TealProxy::HttpServer
