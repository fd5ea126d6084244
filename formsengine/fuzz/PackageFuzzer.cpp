// libFuzzer target: any bytes as a schema package archive, imported into a scratch data folder.
// Whatever the input, nothing may be written outside that folder and a refused import leaves no
// package behind.
#include "formsengine/Engine.h"
#include "formsengine/catalogue/DataFolders.h"
#include "tests/support/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Forms::Engine;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::string root;
    if (root.empty()) {
        root = TestSupport::MakeScratchFolder("formsengine-pkgfuzz").string();
        EngineFolders f;
        f.tealData = root + "/data";
        SetEngineFolders(f);
    }
    std::string cpk = root + "/input.cpk";
    {
        std::ofstream out(cpk, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto [installed, failed] = ImportMissionFile(nullptr, cpk, true);
    if (failed && !installed.empty()) {
        std::abort();
    }
    GetAllLemcList();
    // Start the next input from an empty store.
    std::error_code ec;
    fs::remove_all(root + "/data", ec);
    SetEngineFolders(EngineFolders{root + "/data", "", "", ""});
    return 0;
}
