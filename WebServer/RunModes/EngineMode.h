// The engine run mode's command loop on the connection to the front end.
#pragma once

namespace TealProxy {

// Serves the session handshake and the operation codes until the connection ends or an unknown
// code comes.
void runEngineLoop(int socket);

// Adds the handler groups of the operation libraries to the engine's table (once per process).
void AddEngineOperationGroups();

} // namespace TealProxy
