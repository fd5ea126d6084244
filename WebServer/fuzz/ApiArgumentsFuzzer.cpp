// libFuzzer target: the first byte chooses an operation (its index in the operation list, modulo
// its length), the other bytes are that operation's argument text; it runs on a fresh context that
// has a message open. Seeds name the operation by its byte, so that each reaches its own handler.
#include "WebServer/RunModes/EngineMode.h"
#include "proxy/OperationTable.h"
#include "tests/support/EngineFuzzSetup.h"
#include "tests/support/FileText.h"

#include <cstdint>
#include <string>

using namespace TealProxy;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fuzzing::EngineSetup& setup = Fuzzing::SetUpEngineOnce(&AddEngineOperationGroups);
    static const std::string open = Fuzzing::OpenArguments(TestSupport::SampleText("opgen-valid.txt"));
    if (size == 0) {
        return 0;
    }
    const auto& names = ProxyFunctions::ListedOperationNames();
    const std::string name(names[data[0] % names.size()]);
    const std::string arguments(reinterpret_cast<const char*>(data + 1), size - 1);
    ProxyFunctions::ProxyContext context(nullptr, setup.settings);
    try {
        context.CallProxyFunction("loadMessage", open);
        context.CallProxyFunction(name, arguments);
    } catch (const std::exception&) {
        // refused arguments and failed operations are answers, not findings
    }
    return 0;
}
