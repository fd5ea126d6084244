// libFuzzer target: the input is the text of a package's files, each introduced by a line
// "=== <path in the archive>"; they are written into a well-formed archive (so every checksum is
// right) and imported into a scratch data folder, which puts the definition-file lexer, the
// definition and template-file readers behind the archive in front of the fuzzed bytes. As for
// any archive, a refused import leaves no package behind.
#include "formsengine/Engine.h"
#include "formsengine/fuzz/PackageImportFuzzing.h"
#include "formsengine/packages/CpkArchive.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace Forms::Engine;

namespace {

constexpr std::string_view kEntryMark = "=== ";

// The entries of the input: each line starting with the mark names the file the lines up to the
// next such line fill; text before the first mark is left out.
ArchiveEntries EntriesOf(std::string_view input)
{
    ArchiveEntries entries;
    std::string* content = nullptr;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (line.starts_with(kEntryMark)) {
            content = &entries[std::string(line.substr(kEntryMark.size()))];
        } else if (content != nullptr) {
            content->append(line);
            content->push_back('\n');
        }
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& root = Fuzzing::PackageFuzzRoot("formsengine-pkgcontent-fuzz");
    const std::string cpk = root + "/input.cpk";
    try {
        WriteArchive(cpk, EntriesOf(std::string_view(reinterpret_cast<const char*>(data), size)));
    } catch (const Exception&) {
        return 0; // a name the zip library refuses: no archive to read
    }
    Fuzzing::ImportAndStartAfresh(root, cpk);
    return 0;
}
