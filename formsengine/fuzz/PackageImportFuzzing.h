// What the package fuzz targets share: an engine data folder in a scratch folder of the process,
// and one archive's import with the check that a refused import leaves no package behind.
#pragma once

#include "formsengine/Engine.h"
#include "formsengine/catalogue/DataFolders.h"
#include "tests/support/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace Forms::Engine::Fuzzing {

// The process's scratch folder ("<prefix>-XXXXXX"), made on the first call with the engine's data
// folder "<it>/data".
inline const std::string& PackageFuzzRoot(const std::string& prefix)
{
    static const std::string root = [&] {
        std::string made = TestSupport::MakeScratchFolder(prefix).string();
        SetEngineFolders(EngineFolders{made + "/data", "", "", ""});
        return made;
    }();
    return root;
}

// Imports the archive (aborts when an import that failed installed a package anyway), lists the
// packages, then empties the data folder so that the next input starts from an empty store.
inline void ImportAndStartAfresh(const std::string& root, const std::string& cpk)
{
    auto [installed, failed] = ImportMissionFile(nullptr, cpk, true);
    if (failed && !installed.empty()) {
        std::abort();
    }
    GetAllLemcList();
    std::error_code ec;
    std::filesystem::remove_all(root + "/data", ec);
    SetEngineFolders(EngineFolders{root + "/data", "", "", ""});
}

} // namespace Forms::Engine::Fuzzing
