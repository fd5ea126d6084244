// libFuzzer target: any bytes as a schema package archive, imported into a scratch data folder.
// Whatever the input, nothing may be written outside that folder and a refused import leaves no
// package behind. The checksums of the archive's stored (uncompressed) entries are set to match
// their bytes before the import, as a mutation could not: a changed byte of a package file then
// reaches the package loader behind the archive check instead of ending as a checksum error.
#include "formsengine/fuzz/PackageImportFuzzing.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <string>

using namespace Forms::Engine;

namespace {

std::uint32_t Crc32(const std::string& bytes, std::size_t offset, std::size_t length)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> made{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            }
            made[n] = c;
        }
        return made;
    }();
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::size_t i = offset; i < offset + length; ++i) {
        crc = table[(crc ^ static_cast<unsigned char>(bytes[i])) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFU;
}

std::uint32_t Read(const std::string& bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

void Write32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Sets the checksum of every stored entry that the central directory and its local header
// describe alike, within the bytes, to that of its data; anything else is left as it is.
void MatchStoredChecksums(std::string& bytes)
{
    const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > bytes.size()) {
        return;
    }
    const std::size_t count = Read(bytes, end + 10, 2);
    std::size_t entry = Read(bytes, end + 16, 4);
    for (std::size_t i = 0; i < count && entry + 46 <= bytes.size() && Read(bytes, entry, 4) == 0x02014b50;
         ++i) {
        const std::uint32_t method = Read(bytes, entry + 10, 2);
        const std::size_t size = Read(bytes, entry + 20, 4);
        const std::size_t local = Read(bytes, entry + 42, 4);
        if (method == 0 && local + 30 <= bytes.size() && Read(bytes, local, 4) == 0x04034b50 &&
            Read(bytes, local + 8, 2) == 0 && Read(bytes, local + 18, 4) == size) {
            const std::size_t data = local + 30 + Read(bytes, local + 26, 2) + Read(bytes, local + 28, 2);
            if (data <= bytes.size() && size <= bytes.size() - data) {
                const std::uint32_t crc = Crc32(bytes, data, size);
                Write32(bytes, entry + 16, crc);
                Write32(bytes, local + 14, crc);
            }
        }
        entry += 46 + Read(bytes, entry + 28, 2) + Read(bytes, entry + 30, 2) + Read(bytes, entry + 32, 2);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& root = Fuzzing::PackageFuzzRoot("formsengine-pkgfuzz");
    const std::string cpk = root + "/input.cpk";
    std::string bytes(reinterpret_cast<const char*>(data), size);
    MatchStoredChecksums(bytes);
    {
        std::ofstream out(cpk, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    Fuzzing::ImportAndStartAfresh(root, cpk);
    return 0;
}
