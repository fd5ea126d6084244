// libFuzzer target: any bytes as a schema package archive, imported into a scratch data folder.
// Whatever the input, nothing may be written outside that folder and a refused import leaves no
// package behind.
#include "formsengine/fuzz/PackageImportFuzzing.h"

#include <cstdint>
#include <fstream>
#include <string>

using namespace Forms::Engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& root = Fuzzing::PackageFuzzRoot("formsengine-pkgfuzz");
    const std::string cpk = root + "/input.cpk";
    {
        std::ofstream out(cpk, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Fuzzing::ImportAndStartAfresh(root, cpk);
    return 0;
}
