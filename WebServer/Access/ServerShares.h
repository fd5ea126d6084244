// The process's shares of what every client uses, bounded by the configuration (read once, on
// first use, after the configuration is loaded). A server gives each client address its own bound
// beside the bound in all; a console front end serves its one user, who may use all of it.
#pragma once

#include "WebServer/Access/ClientShares.h"

#include <chrono>
#include <cstddef>

namespace TealProxy::Access {

// Connections waiting, in all (calls waiting for their turn and parked keep-alive polls): well
// below the connections the HTTP server serves at once, so that others are always served.
inline constexpr std::size_t kMaxWaitingConnections = 500;

// Sessions: Server/MaxSessionsPerClient of Server/MaxSessions.
ClientShares& SessionSeats();
// Connections waiting: Server/MaxWaitingPerClient of kMaxWaitingConnections.
ClientShares& WaitingConnections();
// Uploads read or handled at once: half of Server/MaxUploads (at least one) for one address.
ClientShares& UploadSlots();
// Bytes of request bodies in memory: half of Server/MaxBodyMemory for one address, unless its
// one body alone is longer.
ClientShares& BodyMemory();

// Server/MaxQueuedCalls: the calls of one session that may wait for their turn.
std::size_t MaxQueuedCalls();
// Server/MaxKeepAlivePeriod: the longest keep-alive period a browser may ask for.
std::chrono::milliseconds MaxKeepAlivePeriod();

} // namespace TealProxy::Access
