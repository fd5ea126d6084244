/*
 * Answers every session request by throwing a 404 "Not Found" HTTP exception, without touching the
 * stream, request or response.
 */
#include "WebServer/SessionRequest.h"

#include "WebServer/Common/HttpException.h"

namespace TealProxy::HttpServer {

void SessionRequest(std::ostream& /*out*/, const dlib::incoming_things& /*request*/,
                    dlib::outgoing_things& /*response*/)
{
    throw HttpExceptImpl("SessionRequest", 1, "TealProxy::HttpServer::SessionRequest", false, 404,
                         "Not Found");
}

} // namespace TealProxy::HttpServer
