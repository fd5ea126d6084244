// The service run mode's runner: the front end under the service manager until the stop request.
#pragma once

#include <string>

namespace TealProxy {

// Runs until a stop is requested (SignalServiceStop); true after an orderly stop, false after a
// caught exception.
bool RunServiceServer(const std::string& programPath);

} // namespace TealProxy
