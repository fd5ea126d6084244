// The program's entry: process set-up, the command line, and the runner of the chosen run mode.
#pragma once

#include <string>
#include <vector>

namespace TealProxy {

// The whole program; returns the process exit code (0; 1 for a start refused during command-line
// processing, a failed console runner or a failed install or remove; the errno of a failed service
// run). Engine mode does not return: it ends the process with exit code -1 (255).
int ProgramMain(int argc, char** argv);

// The words the installed service is started with: "--service", then every argument after the
// program name except the install option itself.
std::vector<std::string> ServiceCommandLine(int argc, const char* const* argv);

} // namespace TealProxy
