// The engine of the fuzz targets that run operations: one scratch folder per process (in TMPDIR)
// as working folder, home, log, configuration and data folders, the shipped catalogue, the
// operation groups the target asks for, and the settings of a session context with limited file
// access. Whatever an operation writes lands in the scratch folder. Header only: the targets that
// include it link the engine libraries it names (proxy, formsengine, base) and their own.
#pragma once

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/config/ConfigLoader.h"
#include "base/log/ProgramLog.h"
#include "formsengine/catalogue/DataFolders.h"
#include "proxy/ProxyContext.h"
#include "proxy/json/JsonUtil.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace TealProxy::Fuzzing {

struct EngineSetup
{
    std::filesystem::path folder;
    ProxyFunctions::ContextSettings settings;
};

// Sets the engine up on the first call, with the operation groups addGroups adds: the program's
// whole list for a target of the front end, which may call every operation; the groups of its own
// folder for a target of an engine library (every context has proxy's own operations), so that no
// engine folder needs the front end to be fuzzed.
inline const EngineSetup& SetUpEngineOnce(void (*addGroups)())
{
    static const EngineSetup setup = [&] {
        namespace fs = std::filesystem;
        EngineSetup made;
        std::string pattern = (fs::temp_directory_path() / "teal-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        made.folder = pattern;
        fs::current_path(made.folder);
        ProgramLog::SetLogFile((made.folder / "program.log").string(), 1, 1000000);
        std::ofstream(made.folder / "configuration.txt")
            << "DLL: " << (fs::path(TEAL_BINARY_DIR) / "bin" / "libtealconfig.so").string()
            << "\nOptions: Shared=" << (made.folder / "shared").string()
            << ";Personal=" << (made.folder / "personal").string() << "\n";
        TealConfig::LoadConfiguration((made.folder / "configuration.txt").string());
        TealConfig::SetConfigString(ConfigKeys::AutoRecoverPath, (made.folder / "autorecover").string());
        Forms::Engine::EngineFolders folders;
        folders.tealData = (made.folder / "data").string();
        folders.shipped = std::string(TEAL_SOURCE_DIR) + "/formsengine/data";
        Forms::Engine::SetEngineFolders(folders);
        addGroups();

        made.settings.homeFolder = made.folder.string();
        made.settings.tempSessionDir = made.folder / "session";
        made.settings.tempDir = made.folder;
        made.settings.sessionKey = "ABCDEFGHIJKLMNOP";
        made.settings.helpLanguage = "en";
        made.settings.limitedFileAccess = true;
        fs::create_directories(made.settings.tempSessionDir);
        return made;
    }();
    return setup;
}

// The arguments of "loadMessage" that open text as the best-matching type.
inline std::string OpenArguments(const std::string& text)
{
    JsonUtil::Value open = JsonUtil::Value::object();
    JsonUtil::SetBool(open, "bestMatch", true);
    JsonUtil::SetString(open, "message", text);
    return JsonUtil::Write(open);
}

} // namespace TealProxy::Fuzzing
