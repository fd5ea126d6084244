// libFuzzer target: a stylesheet and the documents it reads, through the custom-mode view's
// transform. The input is split at lines "%%": the stylesheet, the message XML it turns, then the
// neighbour files "data.xml" and "common.xsl" its document(), xsl:include and xsl:import may read.
// All of them are written into a scratch folder, the stylesheet's folder. A stylesheet that cannot
// be loaded or a transform that fails ends with the operation's error; anything else is a finding.
#include "proxy/json/ProxyException.h"
#include "base/log/ProgramLog.h"
#include "templates/customview/StylesheetTransform.h"
#include "tests/support/ScratchFolder.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

const fs::path& StyleFolder()
{
    static const fs::path folder = [] {
        const fs::path scratch = TestSupport::MakeScratchFolder("teal-xsl-fuzz");
        ProgramLog::SetLogFile((scratch / "program.log").string(), 1, 1000000);
        fs::create_directory(scratch / "style");
        return scratch / "style";
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path& folder = StyleFolder();
    std::array<std::string, 4> parts;
    std::size_t part = 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (line == "%%") {
            if (++part == parts.size()) {
                break;
            }
            continue;
        }
        parts[part].append(line);
        parts[part].push_back('\n');
    }
    static const char* const kNames[] = {"view.xsl", nullptr, "data.xml", "common.xsl"};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (kNames[i] != nullptr) {
            std::ofstream(folder / kNames[i], std::ios::binary | std::ios::trunc) << parts[i];
        }
    }
    try {
        (void)TealProxy::ProxyFunctions::CustomView::TransformWithStylesheet(
            parts[1], (folder / "view.xsl").string(), "view.xsl");
    } catch (const TealProxy::ProxyException&) {
        // a stylesheet that cannot be loaded or run is an answer, not a finding
    }
    return 0;
}
