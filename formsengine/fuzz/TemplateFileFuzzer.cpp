// libFuzzer target: any bytes as a template file (".tlt", the XML chain of templates that packages
// carry and that is imported alone). A file that reads writes back to text that reads to the same
// text again; each template's tree is validated and formatted as a message of the type it names;
// then the file is imported as a ".tlt" into a data folder holding the shipped catalogue, which
// adds its templates to the book. The data folder is made afresh once the book has taken a number
// of imports (installing the catalogue costs far more than one input).
#include "formsengine/Engine.h"
#include "formsengine/catalogue/DataFolders.h"
#include "tests/support/ScratchFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Forms::Engine;

namespace {

const std::string& Root()
{
    static const std::string root = TestSupport::MakeScratchFolder("formsengine-template-fuzz").string();
    return root;
}

// Imports the book takes before the data folder is made afresh.
constexpr int kImportsPerDataFolder = 64;

// An empty data folder that installs the shipped catalogue on first use.
void FreshDataFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(Root() + "/data", ec);
    SetEngineFolders(
        EngineFolders{Root() + "/data", "", "", std::string(TEAL_SOURCE_DIR) + "/formsengine/data"});
}

// The text a chain writes to.
std::string Written(const MtfTemplateFile* chain)
{
    const RawHolder text = FormatTemplate(chain);
    return std::string(text->View());
}

// Each template's tree as a message of its type: validated, then formatted as text and binary.
void UseTrees(const MtfTemplateFile* chain)
{
    for (const MtfTemplateFile* r = chain; r; r = r->next) {
        const MsgId& id = r->tmpl.GetIdentifier();
        MtfNodeList tree = r->tmpl.CopyTree();
        try {
            ValidateMsg(id, kCheckAll, 0, 0, 0, tree.get(), true, true);
            for (char format : {'t', 'b'}) {
                auto [out, inserted, notFormattable] = FormatMsg(id, tree.get(), 0, true, format);
                (void)out;
            }
        } catch (const Exception&) {
            // A type that is not installed, or a tree the type refuses.
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int imports = kImportsPerDataFolder;
    if (imports == kImportsPerDataFolder) {
        FreshDataFolder();
        imports = 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    bool reads = false;
    try {
        const TemplateFileHolder chain = ParseTemplate(text);
        // What was read is written so that it reads back the same.
        const std::string first = Written(chain.Get());
        if (Written(ParseTemplate(first).Get()) != first) {
            std::abort();
        }
        reads = true;
        UseTrees(chain.Get());
    } catch (const Exception&) {
        // Not a template file; the import below must refuse it as well.
    }
    const std::string path = Root() + "/input.tlt";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    auto [installed, failed] = ImportMissionFile(nullptr, path, true);
    if (!installed.empty() || (!reads && !failed)) {
        std::abort(); // a template file installs no package, and one that does not read is refused
    }
    if (!failed) {
        ++imports;
    }
    GetMtfTemplateList('S', nullptr, 2);
    return 0;
}
