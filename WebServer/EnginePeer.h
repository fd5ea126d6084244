// Tells whether an accepted loopback TCP connection was opened by a given process, so that the
// engine listener serves only the engine it started and no other local program.
#pragma once

#include <sys/types.h>

namespace TealProxy {

// True when the peer end of the accepted IPv4 loopback connection is a socket held by process pid.
// The kernel's socket table gives the inode of the peer's socket; the process's descriptor table
// must hold that inode. Anything unreadable or unexpected counts as not belonging (fail closed).
bool ConnectionBelongsToProcess(int acceptedSocket, pid_t pid);

} // namespace TealProxy
