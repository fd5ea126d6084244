// The shared data folder (Shared/TEALData) as every part of the program reads it. A service that
// the service manager gives a state folder keeps its data there when the configuration names no
// data folder; the service's front end hands that choice to its engines through the environment.
#pragma once

#include <string>

namespace TealConfig {

// Carries the service's default data folder from the front end to the engines it starts.
inline constexpr const char* kServiceDataVariable = "TEAL_SERVICE_DATA";

// The program's one data folder, always absolute: Shared/TEALData when it is set (a relative value
// taken against the executable's folder, as GetConfigPath does); else $TEAL_SERVICE_DATA when it is
// set; else the executable's folder. Never the working folder, which a server makes the browsers'
// home folder and a console takes from wherever it was started.
std::string GetDataFolderPath();

// For the service run mode: when Shared/TEALData is not set and $STATE_DIRECTORY names a folder
// (the first one when it names several), sets $TEAL_SERVICE_DATA to it, for this process and the
// engines it starts. Answers that folder, "" when the configuration or no state folder decides.
// Call before other threads run: it changes the environment.
std::string UseServiceStateFolder();

// The first folder of the service manager's colon-separated list in the environment variable
// ($STATE_DIRECTORY, $LOGS_DIRECTORY); "" when it is unset or empty.
std::string FirstFolderOf(const char* variable);

} // namespace TealConfig
