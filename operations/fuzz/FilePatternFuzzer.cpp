// libFuzzer target: file-dialog filter patterns. The input's first line is a file name, each
// further line a pattern. Each pattern is matched against the name, which must give the same
// answer with the name's ASCII letters in capitals (case is ignored); "*" and the name with its
// special characters escaped must match it. Then the patterns filter a listing of a folder of
// files with names of several kinds, as the file dialog's listFiles does.
#include "operations/OperationGroups.h"
#include "operations/filedialog/WildcardMatch.h"
#include "tests/support/EngineFuzzSetup.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

using namespace TealProxy;

namespace {

std::string Escaped(std::string_view name)
{
    std::string pattern;
    for (const char c : name) {
        if (c == '*' || c == '?' || c == '[' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

std::string AsciiCapitals(std::string name)
{
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fuzzing::EngineSetup& setup = Fuzzing::SetUpEngineOnce(
        [] { ProxyFunctions::AddOperationGroup(&Operations::RegisterOptionAndFileOperations); });
    static const bool listed = [&] {
        std::filesystem::create_directories(setup.folder / "dialog" / "sub folder");
        for (const char* name : {"order.txt", "ORDER.TLX", "report.vmf", "n\xC3\xA4me [1].xml", "a*b?c",
                                 ".hidden", "no-extension", "back\\slash.txt"}) {
            std::ofstream(setup.folder / "dialog" / name) << "x";
        }
        return true;
    }();
    (void)listed;

    std::vector<std::string> lines;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        lines.emplace_back(input.substr(0, end));
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    }
    if (lines.empty()) {
        return 0;
    }
    const std::string& name = lines.front();
    if (!Operations::WildcardMatch("*", name) || !Operations::WildcardMatch(Escaped(name), name)) {
        std::abort();
    }
    JsonUtil::Value filter = JsonUtil::Value::array();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (Operations::WildcardMatch(lines[i], name) !=
            Operations::WildcardMatch(lines[i], AsciiCapitals(name))) {
            std::abort();
        }
        filter.push_back(lines[i]);
    }
    ProxyFunctions::ProxyContext context(nullptr, setup.settings);
    try {
        JsonUtil::Value arguments = JsonUtil::Value::object();
        JsonUtil::SetString(arguments, "path", "dialog");
        arguments["filter"] = filter;
        context.CallProxyFunction("listFiles", JsonUtil::Write(arguments));
    } catch (const std::exception&) {
        // patterns that are not text are refused: an answer, not a finding
    }
    return 0;
}
