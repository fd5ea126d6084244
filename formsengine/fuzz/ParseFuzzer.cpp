// libFuzzer target: any bytes as message text of each shipped type, through parsing (strict and
// correcting), validation, ghosts, formatting in every form and identification. The first byte
// chooses the type (its low three bits, the index in kTypes modulo their count), the correcting
// parse (bit 3) and the binary form (bit 4); scripts/fuzz gives each sample its type's index.
#include "formsengine/Engine.h"
#include "formsengine/catalogue/DataFolders.h"
#include "tests/support/ScratchFolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

using namespace Forms::Engine;

namespace {

void SetUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    EngineFolders f;
    f.tealData = TestSupport::MakeScratchFolder("formsengine-fuzz").string();
    f.shipped = std::string(TEAL_SOURCE_DIR) + "/formsengine/data";
    SetEngineFolders(f);
}

// Every shipped type; scripts/fuzz names them by these indexes.
const MsgId kTypes[] = {{"OPGEN", "APP-11(C) CHANGE01", "OPGEN"},
                        {"OPTASK COMMS", "APP-11(C) CHANGE01", "OPTASK COMMS"},
                        {"OPTASK EW", "APP-11(C) CHANGE01", "OPTASK EW"},
                        {"GENADMIN", "APP-11(C) CHANGE01", "GENADMIN"},
                        {"SITREP", "APP-11(C) CHANGE01", "SITREP"},
                        {"GENADMIN", "APP-11(D) 1", "GENADMIN"},
                        {"K05.1", "VMF6017C", "K05.1"}};
constexpr std::size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];

// A line may pass 69 characters only when it holds one field too long for any line (after the
// set name or alone).
bool LongField(std::string_view line)
{
    if (line.size() >= 2 && line.substr(line.size() - 2) == "//")
        line.remove_suffix(2);
    return std::count(line.begin(), line.end(), '/') <= 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SetUpOnce();
    if (size == 0)
        return 0;
    const MsgId& id = kTypes[(data[0] & 7) % kTypeCount];
    bool correct = (data[0] & 8) != 0;
    bool binary = (data[0] & 16) != 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    RAW_T raw = RawView(text);
    try {
        auto [errors, tree, kind, code] = ParseMsg(id, 0, 0, 0, raw, correct, binary);
        if (tree) {
            ValidateMsg(id, kCheckAll, 0, 0, 0, tree.Get(), true, true);
            MsgGhost(id, tree.Get());
            for (char format : {'t', 'x', 'b'}) {
                auto [out, inserted, notFormattable] = FormatMsg(id, tree.Get(), 0, true, format);
                (void)out;
            }
            // Formatting is stable: text that formats cleanly parses back and formats the same.
            auto [first, inserted, notFormattable] = FormatMsg(id, tree.Get(), 0, false, 't');
            if (!notFormattable && kind == 't') {
                auto [e2, tree2, k2, c2] = ParseMsg(id, 0, 0, 0, *first.Get(), true, false);
                auto [second, i2, n2] = FormatMsg(id, tree2.Get(), 0, false, 't');
                if (second->View() != first->View())
                    std::abort();
                // Lines of at most 69 characters read back to the same tree.
                auto [wrapped, i69, n69] = FormatMsg(id, tree.Get(), 0, true, 't');
                if (n69)
                    std::abort();
                std::string_view lines = wrapped->View();
                for (std::size_t start = 0, end = 0; start < lines.size(); start = end + 1) {
                    end = std::min(lines.find('\n', start), lines.size());
                    if (end - start > 69 && !LongField(lines.substr(start, end - start)))
                        std::abort();
                }
                auto [e69, tree69, k69, c69] = ParseMsg(id, 0, 0, 0, *wrapped.Get(), true, false);
                auto [third, i3, n3] = FormatMsg(id, tree69.Get(), 0, false, 't');
                if (third->View() != first->View())
                    std::abort();
            }
            // The binary form reads back: the binary decoder sees well-formed data of every seed.
            auto [packed, ib, nb] = FormatMsg(id, tree.Get(), 0, false, 'b');
            if (packed && !nb) {
                auto [eb, treeb, kb, cb] = ParseMsg(id, 0, 0, 0, *packed.Get(), false, true);
            }
            // The XML form reads back to a tree that formats the same.
            auto [xml, i3, n3] = FormatMsg(id, tree.Get(), 0, false, 'x');
            auto [e4, tree4, k4, c4] = ParseMsg(id, 0, 0, 0, *xml.Get(), false, false);
            auto [again, i5, n5] = FormatMsg(id, tree4.Get(), 0, false, 'x');
            if (again->View() != xml->View())
                std::abort();
        }
        for (auto* e = errors.Get(); e; e = e->next) {
            char* desc = GenerateErrorDesc(id, e, nullptr, true, false, true, false, nullptr);
            std::free(desc);
        }
    } catch (const Exception&) {
    }
    SchemaReference ref;
    IdentifyMsg(raw, ref);
    std::string before, body, after;
    ExtractBuffer(text.data(), nullptr, before, body, after, text.size(), false);
    return 0;
}
