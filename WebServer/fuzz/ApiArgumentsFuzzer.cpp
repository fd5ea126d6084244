// libFuzzer target: any bytes as the argument text of every operation, each run on a context that
// has a message open. Run with a short per-input time limit, so that argument parsing or handling
// that grows faster than the argument's length shows up as a time-out.
#include "WebServer/Common/JsonUtil.h"
#include "WebServer/EngineLoop.h"
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/config/ConfigLoader.h"
#include "base/log/ProgramLog.h"
#include "formsengine/catalogue/DataFolders.h"
#include "proxy/OperationTable.h"
#include "proxy/ProxyContext.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace TealProxy;

struct Setup
{
    fs::path folder;
    std::string openArguments;
    ProxyFunctions::ContextSettings settings;
};

const Setup& SetUpOnce()
{
    static const Setup setup = [] {
        Setup made;
        char pattern[] = "/tmp/teal-api-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            std::abort();
        }
        made.folder = pattern;
        // Whatever an operation writes lands in the scratch folder.
        fs::current_path(made.folder);
        ProgramLog::SetLogFile("-", 1, 1000000);
        std::ofstream(made.folder / "configuration.txt")
            << "DLL: " << (fs::path(TEAL_BINARY_DIR) / "bin" / "libtealconfig.so").string()
            << "\nOptions: Shared=" << (made.folder / "shared").string()
            << ";Personal=" << (made.folder / "personal").string() << "\n";
        LoadConfiguration((made.folder / "configuration.txt").string());
        SetConfigString(ConfigKeys::AutoRecoverPath, (made.folder / "autorecover").string());
        Forms::Engine::EngineFolders folders;
        folders.tealData = (made.folder / "data").string();
        folders.shipped = std::string(TEAL_SOURCE_DIR) + "/formsengine/data";
        Forms::Engine::SetEngineFolders(folders);
        AddEngineOperationGroups();

        std::ifstream sample(std::string(TEAL_SOURCE_DIR) + "/formsengine/data/samples/opgen-valid.txt");
        std::stringstream text;
        text << sample.rdbuf();
        JsonUtil::Value open = JsonUtil::Value::object();
        JsonUtil::SetBool(open, "bestMatch", true);
        JsonUtil::SetString(open, "message", text.str());
        made.openArguments = JsonUtil::Write(open);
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Setup& setup = SetUpOnce();
    const std::string arguments(reinterpret_cast<const char*>(data), size);
    for (const std::string_view name : ProxyFunctions::ListedOperationNames()) {
        // A fresh context with the message open: the operation before cannot have closed it.
        ProxyFunctions::ProxyContext context(nullptr, setup.settings);
        try {
            context.CallProxyFunction("loadMessage", setup.openArguments);
            context.CallProxyFunction(std::string(name), arguments);
        } catch (const std::exception&) {
            // refused arguments and failed operations are answers, not findings
        }
    }
    return 0;
}
