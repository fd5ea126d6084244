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

// Answers being sent, in all: the connections of clients that are slow to read (or never do).
inline constexpr std::size_t kMaxAnswersBeingSent = 250;

// Sessions: Server/MaxSessionsPerClient of Server/MaxSessions.
ClientShares& SessionSeats();
// Connections waiting: Server/MaxWaitingPerClient of kMaxWaitingConnections.
ClientShares& WaitingConnections();
// Answers being sent: Server/MaxWaitingPerClient of kMaxAnswersBeingSent (a share of their own, so
// that a call that had its turn never loses its answer to the requests that wait meanwhile).
ClientShares& AnswersBeingSent();
// Uploads read or handled at once: half of Server/MaxUploads (at least one) for one address.
ClientShares& UploadSlots();
// Server/MaxUploadTime: the longest an upload's body may take to arrive, however steadily it comes,
// and so the longest it holds its slot.
std::chrono::seconds MaxUploadTime();
// Connections still receiving their request: Server/MaxWaitingPerClient of inAll for one address.
std::size_t ReceivingPerClient(std::size_t inAll);
// Bytes of uploads received (or being received) and not yet handed to their sessions, on disk:
// bounded as BodyMemory is, in a share of their own.
ClientShares& UploadFiles();
// Bytes of request bodies and answers in memory (bodies being read, answers being sent and
// answers queued for keep-alive polls): half of Server/MaxBodyMemory for one address, unless its
// one body alone is longer.
ClientShares& BodyMemory();

// Server/MaxQueuedCalls: the calls of one session that may wait for their turn.
std::size_t MaxQueuedCalls();
// Server/MaxQueuedAnswers: the answers one session keeps for its keep-alive polls.
std::size_t MaxQueuedAnswers();
// Server/MaxQueuedAnswerMemory: the bytes those answers' texts may hold together.
std::size_t MaxQueuedAnswerBytes();
// Server/MaxKeepAlivePeriod: the longest keep-alive period a browser may ask for.
std::chrono::milliseconds MaxKeepAlivePeriod();

} // namespace TealProxy::Access
