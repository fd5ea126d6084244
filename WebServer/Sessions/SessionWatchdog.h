// The session watchdog: one thread per process that aborts the sessions whose browser has stopped
// polling (four missed keep-alive checks in a row).
#pragma once

namespace TealProxy::HttpServer {

// run = true turns the calling thread into the watchdog until sessionWatchdog(false) is called from
// another thread; on its way out it closes every session (they stay in the table). A second call
// with the same value does nothing.
void sessionWatchdog(bool run);

} // namespace TealProxy::HttpServer
