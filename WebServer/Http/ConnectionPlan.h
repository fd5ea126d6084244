// How many connections the HTTP server serves, and how many of them may still be receiving their
// request: one sum of the shared pools and the descriptors the process may hold. Each connection
// holds a descriptor, and so do a session's engine link, a file an answer sends from the disk, an
// upload's file as it arrives and the process's own few (standard streams, logs, the listening
// socket, watchers, a file read now and then): where the open-file limit cannot hold all of them
// at the pools' bounds, the largest of the pools and the connections still receiving their request
// give way first (each is cut to one cap, the smaller ones keeping their bounds), so that what the
// pools let in keeps its descriptors, no accept() meets the limit, a few addresses filling their
// shares never take every descriptor another browser needs and one large pool never starves the
// small ones.
#pragma once

#include <cstddef>
#include <string>

namespace TealProxy::HttpServer {

// The most connections that may still be receiving their request (in a server,
// Access::ReceivingPerClient of them for one client address), where the descriptors allow.
inline constexpr std::size_t kMostReceivingConnections = 750;
// Descriptors kept for the process's own (standard streams, log files, the listening socket, the
// watchers' descriptors, a configuration or served file read, an engine being started or ended).
inline constexpr std::size_t kReservedDescriptors = 64;
// The open-file limit the service's unit asks the service manager for: the pools' need at the
// default settings (about 2,000) many times over.
inline constexpr std::size_t kServiceOpenFiles = 65536;

// The bounds of the shared pools that hold descriptors or connections.
struct PoolBounds
{
    std::size_t sessions; // Server/MaxSessions: an engine link each
    std::size_t waiting;  // Server/MaxWaiting: a connection each
    std::size_t answers;  // Server/MaxAnswers: a connection each, and a file it may send
    std::size_t uploads;  // Server/MaxUploads: the file each writes as it arrives
};

struct ConnectionPlan
{
    // The pools' bounds within the limit: as configured where the descriptors allow.
    PoolBounds pools;
    std::size_t receiving; // connections still receiving their request
    // Connections served at once: those receiving, waiting and owed an answer, and a sixteenth more
    // for those being answered or refused, so that the addresses holding their shares never take
    // the connection another browser needs.
    std::size_t served;
    // Descriptors the configured pools need at kMostReceivingConnections; more than the limit: the
    // pools and the receiving connections were cut to fit.
    std::size_t needed;
    // Descriptors the plan holds: within the limit unless even one of each cannot fit.
    std::size_t holds;
};

// The plan for a process that may hold `descriptors` descriptors, with the pools configured so.
ConnectionPlan PlanConnections(std::size_t descriptors, const PoolBounds& configured);

// What the start log says of a plan for a process that may hold `descriptors` descriptors: empty
// where the configured pools fit.
std::string ShortageNotice(std::size_t descriptors, const ConnectionPlan& plan);

// The plan for this process: its configured pools' bounds and its open-file limit, read once (the
// first call says in the log when the limit is lower than the pools need, and the figures used).
const ConnectionPlan& CurrentConnectionPlan();

} // namespace TealProxy::HttpServer
