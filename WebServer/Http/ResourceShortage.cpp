/*
 * Sorts a failed file request by its exception. A shortage is logged with the joined path and
 * thrown as 503. Any other failure returns, leaving the caller to answer as for a missing file.
 */
#include "WebServer/Http/ResourceShortage.h"

#include "WebServer/Common/HttpException.h"
#include "WebServer/Common/TextHelpers.h"
#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"

#include <new>
#include <system_error>

namespace TealProxy::HttpServer {

void RefuseIfShortOfResources(const std::exception& error, const std::vector<std::string>& names)
{
    const auto* failed = dynamic_cast<const std::system_error*>(&error);
    // Only std::bad_alloc, or a std::system_error whose code compares equal to EMFILE, ENFILE or
    // ENOMEM, counts; an ENOENT error, for one, returns at once.
    const bool forWant = dynamic_cast<const std::bad_alloc*>(&error) != nullptr ||
                         (failed != nullptr && (failed->code() == std::errc::too_many_files_open ||
                                                failed->code() == std::errc::too_many_files_open_in_system ||
                                                failed->code() == std::errc::not_enough_memory));
    if (!forWant) {
        return;
    }
    std::string joined;
    JoinPath(joined, names);
    ProgramLog::Log("Cannot serve \"" + ProgramLog::LoggedText(joined) +
                    "\" for want of descriptors or memory (503): " + error.what());
    // Thrown rather than returned, so the caller's "no file" answer after this call is never
    // reached for a shortage.
    throw HttpExceptImpl("ResourceShortage", __LINE__, "TealProxy::HttpServer::RefuseIfShortOfResources",
                         false, 503, "Service Unavailable",
                         ": the server has no open files or memory to spare now; try again shortly");
}

} // namespace TealProxy::HttpServer
