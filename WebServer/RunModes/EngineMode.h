// The engine run mode, whole: a process its front end started as "TealEngine --connect 3" limits
// its address space, takes descriptor 3 as its connection, adds the operation libraries' handler
// groups (EngineOperationGroups.cpp) and serves its session on the connection until it ends.
#pragma once

#include <functional>

namespace TealProxy {

// Engine mode: log role "Engine", talk to the front end over ProcessSettings::engineSocket, serve
// it, then end the process with exit code -1 (255) and no static destructors.
[[noreturn]] void RunEngineMode();

// Takes the inherited descriptor as the connection to the front end (it must be a Unix stream
// socket; it is made close-on-exec, so that programs the engine runs do not inherit it) and runs
// the command loop on it; returns when the loop ends. The end of the front end sends SIGTERM, and
// SIGTERM, SIGINT or SIGHUP end the process at once with every outside program it runs.
void runAsEngine(int descriptor, const std::function<void(int socket)>& engineLoop);

// Serves the session handshake and the operation codes until the connection ends or an unknown
// code comes. An engine that lacks the handler of an operation logs which and serves nothing.
void runEngineLoop(int socket);

// Adds the handler groups of the operation libraries to the engine's table (once per process).
// Throws std::runtime_error naming the listed operations that are still without a handler.
void AddEngineOperationGroups();

} // namespace TealProxy
