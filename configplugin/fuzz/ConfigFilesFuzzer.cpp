// libFuzzer target: the configuration files. The first byte chooses the reader, the rest is the
// file's content:
// - 0-2: an option key file (XML) whose top key is "Editor", "DataPickers" or "Server". A file
//   that reads must write out as text that reads back to the same text (the store writes only
//   what it can read again);
// - 3: the option text of "configuration.txt" (Shared, Personal, SharedReadOnly);
// - 4: "configuration.txt" itself (its DLL and Options lines) and the library path it names.
#include "base/config/ConfigLoader.h"
#include "base/errors/Exception.h"
#include "configplugin/KeyTree.h"
#include "base/config/PluginOptions.h"
#include "tests/support/ScratchFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using TealConfig::ParseConfigurationFile;
using TealConfig::ResolvePluginPath;

namespace {

const std::filesystem::path& ScratchFile()
{
    static const std::filesystem::path file = [] {
        return TestSupport::MakeScratchFolder("teal-config-fuzz") / "configuration.txt";
    }();
    return file;
}

void KeyFileRoundTrip(const std::string& content, const std::string& topName)
{
    std::optional<TealConfig::KeyNode> tree;
    try {
        tree = TealConfig::ParseKeyFile(content, topName, "fuzz.xml");
    } catch (const TealConfig::TreeError&) {
        return; // a file that does not read is refused: an answer, not a finding
    }
    const std::string written = TealConfig::FormatKeyFile(tree);
    try {
        if (TealConfig::FormatKeyFile(TealConfig::ParseKeyFile(written, topName, "fuzz.xml")) != written) {
            std::abort();
        }
    } catch (const TealConfig::TreeError&) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
    static const char* const kTopNames[] = {"Editor", "DataPickers", "Server"};
    const unsigned choice = data[0] % 5;
    if (choice < 3) {
        KeyFileRoundTrip(content, kTopNames[choice]);
    } else if (choice == 3) {
        TealConfig::OptionEnvironment environment{"/opt/teal/bin", "/home/user", std::nullopt};
        std::string error;
        (void)TealConfig::ParsePluginOptions(content, environment, error);
    } else {
        std::ofstream(ScratchFile(), std::ios::binary | std::ios::trunc) << content;
        try {
            std::string library;
            std::string options;
            ParseConfigurationFile(ScratchFile().string(), library, options);
            (void)ResolvePluginPath(library, ScratchFile().string());
        } catch (const TEAL::Exception&) {
            // a file without its two lines is refused: an answer, not a finding
        }
    }
    return 0;
}
