// Loading the configuration once per process: find "configuration.txt" (or take the file the
// process was told to use), read its "DLL: " and "Options: " lines, load the plug-in library it
// names, fetch its "Forms_Config_Module_V1" table and create the process-wide store over it.
#pragma once

#include "base/config/Config.h"

#include <string>
#include <vector>

namespace TealConfig {

// Loads the configuration unless it is loaded already; "" means "configuration.txt", or exactly the
// file UseConfigurationFile named. Thread-safe. A failure throws and leaves the configuration
// unloaded, so the next access tries again.
void LoadConfiguration(const std::string& name = "");

// From now on LoadConfiguration("") loads exactly this file (made absolute), without a search: an
// engine gets the file its front end loaded, and a front end keeps the file it found at start-up
// even after it changed its working folder, where browsers may write.
void UseConfigurationFile(const std::string& path);

// The absolute path of the configuration file loaded, else of the one UseConfigurationFile named,
// else "".
std::string ConfigurationFilePath();

// The folders the configuration plug-in keeps its key files in, as its "Options:" line names them
// (Shared and Personal, with the plug-in's defaults); none before the configuration is loaded or
// when the line cannot be read.
std::vector<std::string> ConfigurationStoreFolders();

// The store, or null before the configuration is loaded.
Forms::Config* GetConfig();

// The first that exists and is not a folder: the name as given, the current folder joined with it,
// the executable's folder joined with it. Throws TEAL::Exception when there is none.
std::string FindConfigurationFile(const std::string& name);

// Reads the two lines (each at most 259 characters, a UTF-8 byte-order mark before the first
// skipped) and gives their trimmed values. Throws TEAL::IOException with the file's faults, a
// longer line among them, named with its number and the limit.
void ParseConfigurationFile(const std::string& path, std::string& libraryPath, std::string& options);

// A relative "DLL:" path names a file beside the configuration file, else beside the executable;
// when neither exists the path is left as it is (a bare name is then found by the system loader).
std::string ResolvePluginPath(const std::string& libraryPath, const std::string& configurationFile);

// Loads the library, fetches its table and creates the store. Releases the library when that fails,
// and says so with the system's reason followed by `searched` (where the path was looked for).
// Does nothing when the configuration is loaded already.
void LoadConfigurationPlugin(const std::string& libraryPath, const std::string& options,
                             const std::string& searched = {});

// Has the loaded plug-in read every settings file it keeps, as a server does once at its start;
// throws TEAL::IOException naming the file and the place of the first that cannot be read. Nothing
// before the configuration is loaded or with a plug-in that offers no check.
void CheckConfigurationStore();

// In server and service mode, a configuration file or plug-in that someone else could change would
// let them run code in the server: with this set, such files (writable by group or others, or owned
// by a user other than us and root) are refused, and the refusal is written to the system log.
void SetConfigurationFilesMustBeTrusted(bool trusted);
bool ConfigurationFilesMustBeTrusted();

// Drops the store and releases the library. Only when nothing uses the store or its iterators any
// more (tests); the program itself keeps its configuration until it ends.
void UnloadConfiguration();

} // namespace TealConfig
