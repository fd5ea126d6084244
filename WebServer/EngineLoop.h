// The engine run mode's command loop on the connection to the front end.
#pragma once

namespace TealProxy {

// Serves the session handshake and the operation codes until the connection ends or an unknown
// code comes. An engine that lacks the handler of an operation logs which and serves nothing.
void runEngineLoop(int socket);

// Adds the handler groups of the operation libraries to the engine's table (once per process).
// Throws std::runtime_error naming the listed operations that are still without a handler.
void AddEngineOperationGroups();

} // namespace TealProxy
