// What a browser of a server may write: nothing it writes may later be read by the program as
// configuration, stylesheet, exchange setup, template book or package state. Its message saves
// are held to the message file kinds, and no write reaches the program's own folders.
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {

// Whether the file name ends in one of the message file kinds the file dialog offers: ".tlx",
// ".ad3", ".bin", ".vmf" or ".xml", in any letter case.
bool IsMessageFileKind(const std::string& fileName);

// With limited file access (a server or service): error 50028, its cause saying which, when the target
// is no message file kind (asked only with messageKindOnly) or lies in one of the program's own
// folders: the configuration file's folder, the configuration plug-in's Shared and Personal
// folders, the data folder with the engine and package folders, the editor data folder that holds
// the stylesheets, the auto-recover folder, the temporary folder with every session's folder, the
// document root, the central schema repository and the program's own folder. An own folder that holds
// the home folder keeps only its own files out of reach. The refusal is logged with its rule and
// the target. Call after CheckPathTraversal. Without
// limited access nothing is refused.
void CheckBrowserWrite(const std::string& target, bool messageKindOnly);

// With limited file access: error 50028 with an empty cause when the target's file name does not
// end in the extension (".cpk"; any letter case), logged with the rule that names the kind
// ("configuration packages") and the target. Without limited access nothing is refused.
void CheckBrowserWriteKind(const std::string& target, const std::string& extension, const std::string& kind);

} // namespace TealProxy::ProxyFunctions
