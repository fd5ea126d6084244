// The process's shares of what every client uses, bounded by the configuration and, where the
// open-file limit is short, by the descriptors the process has (Http/ConnectionPlan; read once, on
// first use, after the configuration is loaded). A server gives each client address its own bound
// beside the bound in all, and keeps a sixteenth of each pool (KeptRoom) for the addresses that
// hold little; a console front end serves its one user, who may use all of it.
#pragma once

#include "WebServer/Access/ClientShares.h"
#include "WebServer/Http/ConnectionPlan.h"

#include <chrono>
#include <cstddef>

namespace TealProxy::Access {

// The memory one request takes when it is let in, for its answer's first block (Http/Admission):
// a place of the memory pools, as one is of the pools that count requests or sessions.
inline constexpr std::size_t kRequestMemoryPlace = 64UL * 1024;

// The room a server's pool of `inAll` keeps for the addresses that hold little: a sixteenth of it,
// and never less than one place (what one request or session takes: 1 of a pool that counts them,
// kRequestMemoryPlace of memory), so that a small pool keeps room too; of it one address takes at
// most an eighth (at least one place). None in a console front end.
struct KeptRoom
{
    std::size_t room = 0;
    std::size_t perClient = 0;
};
KeptRoom KeptRoomOf(std::size_t inAll, std::size_t place = 1);

// The bounds of the pools that hold descriptors as configured: Server/MaxSessions,
// Server/MaxWaiting, Server/MaxAnswers, Server/MaxUploads. The pools below take them as the
// connection plan cuts them.
HttpServer::PoolBounds ConfiguredPools();

// Sessions: Server/MaxSessionsPerClient of Server/MaxSessions.
ClientShares& SessionSeats();
// Connections waiting (calls waiting for their turn and parked keep-alive polls):
// Server/MaxWaitingPerClient of Server/MaxWaiting.
ClientShares& WaitingConnections();
// Places of the answers owed: a request holds one from its admission (before it runs) until its
// answer has gone, except while it waits its turn (then it holds a waiting place instead):
// Server/MaxWaitingPerClient of Server/MaxAnswers.
ClientShares& AnswerPlaces();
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
