// Where the engine keeps its data: the shared data folder (help pages below it), the engine's
// database folder (book, usage, stamp, lock, automatic import) and the installed schema packages.
#pragma once

#include <optional>
#include <string>

namespace Forms::Engine {

struct EngineFolders
{
    std::string tealData; // Shared/TEALData
    std::string database; // Engine/DatabasePath, default <tealData>/engine
    std::string schema;   // Engine/SchemaPath, default <database>/packages
    std::string shipped;  // catalogue installed when the schema folder is empty ("" = none)

    std::string Help() const { return tealData + "/help"; }
    std::string User() const { return database + "/user"; }
    std::string AutoImport() const { return database + "/autoimport"; }
    std::string StampFile() const { return database + "/catalogue.stamp"; }
    std::string LockBase() const { return database + "/engine"; } // lock file engine.lock
};

// The folders in use: those set by SetEngineFolders, else from the configuration.
EngineFolders CurrentFolders();

// Points the engine at other folders (tests, tools); empty members take their defaults. Resets the
// loaded catalogue. Call before other engine calls run.
void SetEngineFolders(const EngineFolders& folders);
void ClearEngineFolders();

} // namespace Forms::Engine
