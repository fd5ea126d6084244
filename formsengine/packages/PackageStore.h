// Installation, removal, state and export of schema packages in the engine's data folder. Every
// change happens under the engine's write lock: packages are unpacked into a temporary folder,
// loaded there, and renamed into place only when they loaded cleanly; then the stamp moves.
#pragma once

#include "base/engine/EngineException.h"
#include "base/engine/EngineRecords.h"
#include "formsengine/catalogue/DataFolders.h"
#include "formsengine/catalogue/Model.h"
#include "formsengine/packages/CpkArchive.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Forms::Engine {

struct ImportResult
{
    std::vector<std::shared_ptr<MtfMfmLmcList>> installed;
    bool failed = false;
    std::string reason;
};

// path: a ".cpk" archive, a package folder, or a ".tlt" template file.
ImportResult ImportPackages(const EngineFolders& folders, const std::string& path, bool overwrite,
                            MtfProgress* progress);

std::shared_ptr<MtfMfmLmcList> PackageRecord(const Cat::Package& pkg);

// Stores active flags and template states of the records whose package is installed.
void SavePackageStates(const EngineFolders& folders,
                       const std::vector<std::shared_ptr<MtfMfmLmcList>>& records);

// Reads the installed package's state afresh under the write lock, lets change alter that record
// and stores it, so that changes made meanwhile by other processes stay. False (and no call of
// change) when no such package is installed.
bool ChangePackageState(const EngineFolders& folders, const std::string& id,
                        const std::function<void(MtfMfmLmcList&)>& change);

void RemovePackage(const EngineFolders& folders, const std::string& id);

// Files of an installed package folder as archive entries "<id>/<file>".
void AddPackageFiles(const Cat::Package& pkg, ArchiveEntries& entries);

} // namespace Forms::Engine
