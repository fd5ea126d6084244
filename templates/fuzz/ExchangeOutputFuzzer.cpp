// libFuzzer target: any bytes as what an exchange program leaves in its output files, read back
// and opened as the document (an import of the message exchange). The program is /bin/cp copying
// the input into the file the operation names; the first byte chooses the operation: the plain
// output file, the Unicode one (byte-order mark and UTF-16), the XML one, or the status file.
#include "templates/TemplateGroups.h"
#include "tests/support/EngineFuzzSetup.h"

#include <cstdint>
#include <fstream>
#include <string>

using namespace TealProxy;

namespace {

const char* const kOperations[] = {"plain", "unicode", "xml", "status"};

const Fuzzing::EngineSetup& SetUpOnce()
{
    static const Fuzzing::EngineSetup& setup = []() -> const Fuzzing::EngineSetup& {
        const Fuzzing::EngineSetup& made = Fuzzing::SetUpEngineOnce(
            [] { ProxyFunctions::AddOperationGroup(&Templates::RegisterExchangeOperations); });
        const std::string copy = "/bin/cp " + (made.folder / "produced").string() + " ";
        const char* const targets[] = {"$OutBdy", "$OutUniBdy", "$OutXmlBdy", "$Status"};
        JsonUtil::Value operations = JsonUtil::Value::array();
        for (int i = 0; i < 4; ++i) {
            JsonUtil::Value parameter = JsonUtil::Value::object();
            JsonUtil::SetString(parameter, "key", "COMMAND_LINE");
            JsonUtil::SetString(parameter, "value", copy + targets[i]);
            JsonUtil::Value operation = JsonUtil::Value::object();
            JsonUtil::SetString(operation, "name", kOperations[i]);
            operation["parameters"] = JsonUtil::Value::array({parameter});
            operations.push_back(operation);
        }
        JsonUtil::Value system = JsonUtil::Value::object();
        JsonUtil::SetString(system, "name", "Fuzz");
        system["import"] = operations;
        system["export"] = JsonUtil::Value::array();
        JsonUtil::Value setupArguments = JsonUtil::Value::object();
        setupArguments["systems"] = JsonUtil::Value::array({system});
        // Choosing the programs is an administrator's step: not under limited file access.
        ProxyFunctions::ContextSettings administrator = made.settings;
        administrator.limitedFileAccess = false;
        ProxyFunctions::ProxyContext context(nullptr, administrator);
        if (context.CallProxyFunction("setMDESetup", JsonUtil::Write(setupArguments)) != "{}") {
            std::abort();
        }
        return made;
    }();
    return setup;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fuzzing::EngineSetup& setup = SetUpOnce();
    if (size == 0) {
        return 0;
    }
    std::ofstream(setup.folder / "produced", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    JsonUtil::Value arguments = JsonUtil::Value::object();
    JsonUtil::SetString(arguments, "system", "Fuzz");
    JsonUtil::SetString(arguments, "operation", kOperations[data[0] % 4]);
    JsonUtil::SetBool(arguments, "bestMatch", true);
    ProxyFunctions::ProxyContext context(nullptr, setup.settings);
    try {
        context.CallProxyFunction("executeMDEImport", JsonUtil::Write(arguments));
    } catch (const std::exception&) {
        // an unreadable or unparsable output is an answer, not a finding
    }
    return 0;
}
