// libFuzzer target: any bytes as a message file the browser opens, through the whole road of
// opening it: reading, the armour of binary messages with its base64 body, byte-order marks,
// identification of the type (also as "identify" and "locateFormattedMessage" do on the same
// text, decoded as an opened file is) and parsing. The first byte chooses the road: bit 0 the uploaded
// document (else a file of the home folder, where armour is taken apart), bits 1-2 the file's extension.
#include "operations/OperationGroups.h"
#include "proxy/load/MessageFile.h"
#include "tests/support/EngineFuzzSetup.h"

#include <cstdint>
#include <fstream>
#include <string>

using namespace TealProxy;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fuzzing::EngineSetup& setup = Fuzzing::SetUpEngineOnce(
        [] { ProxyFunctions::AddOperationGroup(&Operations::RegisterValidationOperations); });
    if (size == 0) {
        return 0;
    }
    static const char* const kExtensions[] = {".txt", ".vmf", ".xml", ".tlx"};
    const std::string name = std::string("message") + kExtensions[(data[0] >> 1) & 3];
    const bool uploaded = (data[0] & 1) != 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::filesystem::path path =
        uploaded ? setup.settings.tempSessionDir / "tempUpload" : setup.folder / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    ProxyFunctions::ProxyContext context(nullptr, setup.settings);
    try {
        if (uploaded) {
            context.UploadedDocumentName() = name;
            context.UploadedDocumentPath() = path.string();
            context.CallProxyFunction("loadMessageFromFile", R"({"bestMatch":true,"importFile":false})");
        } else {
            context.CallProxyFunction("loadMessageFromFile",
                                      R"({"file":")" + name + R"(","bestMatch":true,"importFile":false})");
        }
    } catch (const std::exception&) {
        // unreadable and unparsable files are answers, not findings
    }
    std::string text;
    try {
        text = ProxyFunctions::MessageFileText(bytes);
    } catch (const std::exception&) {
        return 0; // no text the program would open
    }
    for (const char* operation : {"identify", "locateFormattedMessage"}) {
        try {
            JsonUtil::Value message = JsonUtil::Value::object();
            JsonUtil::SetString(message, "message", text);
            JsonUtil::SetBool(message, "bestMatch", (data[0] & 8) != 0);
            context.CallProxyFunction(operation, JsonUtil::Write(message));
        } catch (const std::exception&) {
        }
    }
    return 0;
}
