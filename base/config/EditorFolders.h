// Where the editor data folder and the auto-recover folder lie: one rule for the engine, which keeps
// its stylesheets and every session's unsaved copy there, and for the front end, which serves the
// stylesheets' files and refuses to serve the copies. Both follow the configuration as it is now.
#pragma once

#include <string>

namespace TealConfig {

// Editor/TEALDir; else, where browsers' file access is limited, "shared" below the data folder
// (GetDataFolderPath); else "" (none).
std::string EditorDataFolder(bool limitedFileAccess);

// Editor/AutoRecoverPath; else "autorecover" below the editor data folder; else "autorecover"
// below the data folder. Never below the working folder: a server's is the browsers' home folder,
// and a console's wherever it was started.
std::string AutoRecoverFolder(bool limitedFileAccess);

} // namespace TealConfig
