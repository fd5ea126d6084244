// What the package fuzz targets share: an engine data folder in a scratch folder of the process,
// and one archive's import with the check that a refused import leaves no package behind.
#pragma once

#include "formsengine/Engine.h"
#include "formsengine/catalogue/DataFolders.h"
#include "formsengine/packages/PackageStore.h"
#include "tests/support/FuzzOutcomes.h"
#include "tests/support/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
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

// A refusal's reason without the names in it: its first words after the engine's preambles
// ("The package file cannot be used: not a readable package archive": "not a readable package").
inline std::string RefusalKind(std::string reason)
{
    for (const std::string preamble : {"Engine data error: ", "cannot be used: "}) {
        if (const std::size_t at = reason.find(preamble); at != std::string::npos) {
            reason.erase(0, at + preamble.size());
        }
    }
    std::istringstream words(reason.substr(0, reason.find_first_of(":/\"'")));
    std::string kind;
    std::string word;
    for (int count = 0; count < 4 && words >> word; ++count) {
        kind += (kind.empty() ? "" : " ") + word;
    }
    return kind;
}

// Imports the archive (aborts when an import that failed installed a package anyway), counts how
// it ended (imported, or refused and the reason's first words), lists the packages, then empties
// the data folder so that the next input starts from an empty store.
inline void ImportAndStartAfresh(const std::string& root, const std::string& cpk)
{
    const ImportResult result = ImportPackages(CurrentFolders(), cpk, true, nullptr);
    if (result.failed && !result.installed.empty()) {
        std::abort();
    }
    TestSupport::CountFuzzOutcome(result.failed
                                      ? "refused " + RefusalKind(result.reason)
                                      : std::string(result.installed.empty() ? "nothing" : "imported"));
    GetAllLemcList();
    std::error_code ec;
    std::filesystem::remove_all(root + "/data", ec);
    SetEngineFolders(EngineFolders{root + "/data", "", "", ""});
}

} // namespace Forms::Engine::Fuzzing
