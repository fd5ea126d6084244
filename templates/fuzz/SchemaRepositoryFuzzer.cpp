// libFuzzer target: any bytes as the central schema repository's "repository.xml", applied by
// updateSchemas to an engine with the shipped packages; the repository offers a copy of one
// shipped package in its folder "offered". Every input starts from the shipped packages again.
// The engine's browsers may change the installation (Server/BrowsersAdminister), as updateSchemas
// needs under limited file access; each input's end is counted (answered, or refused with its code).
#include "formsengine/Engine.h"
#include "proxy/json/ProxyException.h"
#include "templates/TemplateGroups.h"
#include "tests/support/EngineFuzzSetup.h"
#include "tests/support/FuzzOutcomes.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

using TealConfig::SetConfigBool;
using TealConfig::SetConfigString;

using namespace TealProxy;
namespace fs = std::filesystem;

namespace {

// "refused <errorCode>" of an answer's error object.
std::string Refusal(const ProxyException& error)
{
    const std::string json = error.Json();
    const std::size_t at = json.find(R"("errorCode":)");
    return "refused " +
           (at == std::string::npos ? std::string("?") : json.substr(at + 12, json.find(',', at) - at - 12));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The template group hands updateSchemas its repository step.
    const Fuzzing::EngineSetup& setup = Fuzzing::SetUpEngineOnce(
        [] { ProxyFunctions::AddOperationGroup(&Templates::RegisterTemplateOperations); });
    const fs::path repository = setup.folder / "repository";
    static const bool made = [&] {
        fs::create_directories(repository / "offered");
        fs::copy(fs::path(TEAL_SOURCE_DIR) / "formsengine/data/APP11D-1",
                 repository / "offered" / "APP11D-1");
        SetConfigString(ConfigKeys::CentralSchemaRepository, repository.string());
        SetConfigBool(ConfigKeys::BrowsersAdminister, true);
        return true;
    }();
    (void)made;
    std::ofstream(repository / "repository.xml", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    {
        ProxyFunctions::ProxyContext context(nullptr, setup.settings);
        try {
            context.CallProxyFunction("updateSchemas", "{}");
            TestSupport::CountFuzzOutcome("answered");
        } catch (const ProxyException& error) {
            // a package that cannot be imported or deleted is an answer, not a finding
            TestSupport::CountFuzzOutcome(Refusal(error));
        } catch (const std::exception&) {
            TestSupport::CountFuzzOutcome("refused by another failure");
        }
    }
    std::error_code ignored;
    fs::remove_all(setup.folder / "data", ignored);
    Forms::Engine::EngineFolders folders;
    folders.tealData = (setup.folder / "data").string();
    folders.shipped = std::string(TEAL_SOURCE_DIR) + "/formsengine/data";
    Forms::Engine::SetEngineFolders(folders);
    return 0;
}
