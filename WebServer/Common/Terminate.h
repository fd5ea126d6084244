// The orderly end of the front-end process on request (console "exit", the last session ending).
#pragma once

#include <string>

namespace TealProxy {

// Writes who + ": " (when who is not empty) and "Terminate" to standard output, removes the
// process's temporary folder (GetProcessTemporaryFolder) with everything in it, ignoring errors, and
// ends the process with exit code 0. Other threads may still run, so no static destructors run.
[[noreturn]] void Terminate(const std::string& who = {});

} // namespace TealProxy
