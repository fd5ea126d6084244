#include "readmode/text/OpenEmbeddings.h"

#include "base/text/CodePage.h"

#include <algorithm>
#include <vector>

using TextConversion::CodePageToWide;
using TextConversion::WideToCodePage;

namespace TealProxy::ReadMode {

namespace {

bool OpensEmbedding(char16_t c)
{
    return c == u'\u202A' || c == u'\u202B' || c == u'\u202D' || c == u'\u202E';
}

bool OpensIsolate(char16_t c)
{
    return c >= u'\u2066' && c <= u'\u2068';
}

constexpr char16_t kPopDirectionalFormatting = u'\u202C';
constexpr char16_t kPopDirectionalIsolate = u'\u2069';

// One opened embedding or isolate: where its control stands.
struct Opened
{
    std::size_t at;
    bool isolate;
};

} // namespace

std::string withoutOpenEmbeddings(const std::string& text)
{
    // The controls are not ASCII: a text of ASCII alone, as most message text is, has none.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return text;
    }
    const std::u16string wide = CodePageToWide(text);
    if (std::none_of(wide.begin(), wide.end(), OpensEmbedding)) {
        return text;
    }
    std::vector<bool> dropped(wide.size(), false);
    std::vector<Opened> open;
    // Every embedding still open where a line (a paragraph) ends.
    const auto endLine = [&] {
        for (const Opened& o : open) {
            dropped[o.at] = !o.isolate;
        }
        open.clear();
    };
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char16_t c = wide[i];
        if (OpensEmbedding(c) || OpensIsolate(c)) {
            open.push_back({i, OpensIsolate(c)});
        } else if (c == kPopDirectionalFormatting) {
            // Closes the innermost embedding, never across an isolate.
            if (!open.empty() && !open.back().isolate) {
                open.pop_back();
            }
        } else if (c == kPopDirectionalIsolate) {
            // Closes the innermost isolate and the embeddings opened inside it.
            const auto isolate =
                std::find_if(open.rbegin(), open.rend(), [](const Opened& o) { return o.isolate; });
            if (isolate != open.rend()) {
                open.erase(std::prev(isolate.base()), open.end());
            }
        } else if (c == u'\n' || c == u'\r' || c == u'\u2029') {
            endLine();
        }
    }
    endLine();
    std::u16string kept;
    kept.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (!dropped[i]) {
            kept += wide[i];
        }
    }
    return kept.size() == wide.size() ? text : WideToCodePage(kept);
}

} // namespace TealProxy::ReadMode
