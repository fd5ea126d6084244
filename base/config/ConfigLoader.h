// Loading the configuration once per process: find "configuration.txt", read its "DLL: " and
// "Options: " lines, load the plug-in library it names, fetch its "Forms_Config_Module_V1" table
// and create the process-wide store over it.
#pragma once

#include "base/config/Config.h"

#include <string>

// Loads the configuration unless it is loaded already; "" means "configuration.txt". Thread-safe.
// A failure throws and leaves the configuration unloaded, so the next access tries again.
void LoadConfiguration(const std::string& name = "");

// The store, or null before the configuration is loaded.
Forms::Config* GetConfig();

// The first that exists and is not a folder: the name as given, the current folder joined with it,
// the executable's folder joined with it. Throws TEAL::Exception when there is none.
std::string FindConfigurationFile(const std::string& name);

// Reads the two lines (each at most 259 characters) and gives their trimmed values.
// Throws TEAL::IOException with the file's faults.
void ParseConfigurationFile(const std::string& path, std::string& libraryPath, std::string& options);

// A relative "DLL:" path names a file beside the configuration file, else beside the executable;
// when neither exists the path is left as it is (a bare name is then found by the system loader).
std::string ResolvePluginPath(const std::string& libraryPath, const std::string& configurationFile);

// Loads the library, fetches its table and creates the store. Releases the library when that fails.
// Does nothing when the configuration is loaded already.
void LoadConfigurationPlugin(const std::string& libraryPath, const std::string& options);

// In server and service mode, a configuration file or plug-in that someone else could change would
// let them run code in the server: with this set, such files (writable by group or others, or owned
// by a user other than us and root) are refused, and the refusal is written to the system log.
void SetConfigurationFilesMustBeTrusted(bool trusted);

// Drops the store and releases the library. Only when nothing uses the store or its iterators any
// more (tests); the program itself keeps its configuration until it ends.
void UnloadConfiguration();
