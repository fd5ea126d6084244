// Every accept() of the program, the HTTP library's among them, goes through the wrapper in
// AcceptGuard.cpp (the program is linked with --wrap=accept, WebServer/CMakeLists.txt). The library
// takes any failure of accept() but a few (EINTR among them) for the end of its listening socket: it
// ends every connection it serves and throws out of its start(), which ends the program. A failure
// for want of descriptors or memory (EMFILE, ENFILE, ENOMEM, ENOBUFS) is a passing state, not an
// end: the connection is left waiting in the listening socket's queue and the caller is answered
// EINTR after a short pause, on which it tries again, as it does after a signal; the connection is
// taken once a descriptor is free (a connection ends, a file is closed). The log says so once the
// connection is taken (a log line needs descriptors of its own).
#pragma once

#include <cstdint>

namespace TealProxy::HttpServer {

// How many accept() calls have failed for want of descriptors or memory, each leaving its
// connection waiting, since the program started.
std::uint64_t AcceptsDelayed();

} // namespace TealProxy::HttpServer
