// libFuzzer target: any bytes as a message opened as the best-matching type, then shown in read
// mode (the read-mode parser and handlers with the JSON writer, position markers on when the
// first byte is odd) and as print pages (the HTML writer).
#include "proxy/document/ProxyDocument.h"
#include "readmode/ReadModeGroups.h"
#include "readmode/ReadModeOptions.h"
#include "readmode/html/HtmlGenerator.h"
#include "tests/support/EngineFuzzSetup.h"

#include <cstdint>
#include <string>

using namespace TealProxy;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fuzzing::EngineSetup& setup = Fuzzing::SetUpEngineOnce(
        [] { ProxyFunctions::AddOperationGroup(&ReadMode::RegisterReadModeOperations); });
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    ProxyFunctions::ProxyContext context(nullptr, setup.settings);
    try {
        context.CallProxyFunction("loadMessage", Fuzzing::OpenArguments(text));
        context.CallProxyFunction("getReadModeMessage",
                                  (data[0] & 1) != 0 ? R"({"includePositionFieldMarkers":true})" : "{}");
        if (const std::shared_ptr<ProxyDocument> document = context.CurrentDocument()) {
            ReadMode::ReadModeOptions options;
            options.Fill();
            (void)ReadMode::GeneratePrintPages(document->Root(), *document, options);
        }
    } catch (const std::exception&) {
        // refused and unparsable messages are answers, not findings
    }
    return 0;
}
