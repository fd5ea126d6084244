// The console run mode's runner: the HTTP front end on the calling thread until it is stopped.
#pragma once

#include <string>

namespace TealProxy {

// 0 after the server stopped; 1 after a caught exception, or when the launcher that was to get the
// URL could not be reached.
int RunConsoleServer(const std::string& programPath);

} // namespace TealProxy
