/*
 * Walks a weighted language list entry by entry with ParseLanguageList and checks each tag with
 * IsSafeLanguageTag before it enters a path. It fills a "%1%" pattern and probes the file system
 * for each candidate. SelectLanguageFile keeps the heaviest existing variant plus a base-language
 * fallback; the XML and WebHelp helpers only build patterns for it.
 */
#include "base/config/LanguageChoice.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"

#include <charconv>
#include <filesystem>

namespace TealConfig {

namespace {

constexpr std::string_view kSlot = "%1%";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The weight text is read with the classic locale whatever the process locale says.
double ParseWeight(std::string_view text)
{
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return 0;
    }
    return value;
}

// Plain text substitution: a '%' elsewhere in the pattern (an installation folder) stays as it is.
std::string Fill(const std::string& pattern, const std::string& text)
{
    size_t slot = pattern.rfind(kSlot);
    if (slot == std::string::npos) {
        return pattern;
    }
    return pattern.substr(0, slot) + text + pattern.substr(slot + kSlot.size());
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

} // namespace

// Traced on "en-US,en;q=0.8": from pos 0 it gives "en-US", weight 1, pos 6; from 6 it gives "en",
// weight 0.8, pos -1, since no comma follows.
std::string ParseLanguageList(const std::string& list, long& pos, double& weight)
{
    weight = 1;
    if (pos < 0) {
        pos = -1;
        return std::string();
    }
    size_t end = list.size();
    if (end >= 2 && list[end - 2] == '\r' && list[end - 1] == '\n') {
        end -= 2;
    } else if (end >= 1 && (list[end - 1] == '\r' || list[end - 1] == '\n')) {
        end -= 1;
    }
    size_t p = static_cast<size_t>(pos);
    auto skipBlanks = [&] {
        while (p < end && IsBlank(list[p])) {
            ++p;
        }
    };
    auto readUntil = [&](std::string_view stops) {
        size_t start = p;
        // A blank ends a token too, so "en US" yields "en" and the rest up to the next comma is
        // skipped.
        while (p < end && stops.find(list[p]) == std::string_view::npos && !IsBlank(list[p])) {
            ++p;
        }
        return std::string_view(list).substr(start, p - start);
    };

    skipBlanks();
    std::string tag(readUntil(",;"));
    skipBlanks();
    // Parameters other than q, and names without '=', are read past and ignored; a later q
    // overrides an earlier one.
    while (p < end && list[p] == ';') {
        ++p;
        skipBlanks();
        std::string_view name = readUntil("=,;");
        skipBlanks();
        if (p < end && list[p] == '=') {
            ++p;
            skipBlanks();
            std::string_view value = readUntil(",;");
            skipBlanks();
            if (name == "q") {
                weight = ParseWeight(value);
            }
        }
    }
    skipBlanks();
    size_t comma = p < end ? list.find(',', p) : std::string::npos;
    // The next entry starts after the next comma before the trimmed end; whatever precedes that
    // comma is dropped.
    pos = comma != std::string::npos && comma < end ? static_cast<long>(comma + 1) : -1;
    return tag;
}

bool IsSafeLanguageTag(const std::string& tag)
{
    // run counts the current sub-tag, so a leading, doubled or trailing '-', an empty tag or a
    // nine-character sub-tag is refused: "de-CH" passes, "de-" does not.
    size_t run = 0;
    for (char c : tag) {
        if (c == '-') {
            if (run == 0) {
                return false;
            }
            run = 0;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            if (++run > 8) {
                return false;
            }
        } else {
            return false;
        }
    }
    return run > 0;
}

std::string SelectLanguageFile(const std::string& list, const std::string& pattern)
{
    std::string result;
    std::string fallback;
    double best = 0;
    if (!list.empty()) {
        long pos = 0;
        while (true) {
            double weight = 1;
            std::string tag = ParseLanguageList(list, pos, weight);
            // An empty tag ends the search even when entries follow, as in ",de".
            if (tag.empty()) {
                break;
            }
            // The tag comes from the browser and becomes part of a path.
            if (weight > best && IsSafeLanguageTag(tag)) {
                std::string file = Fill(pattern, "." + tag);
                if (Exists(file)) {
                    result = file;
                    best = weight;
                }
                // For "de-CH,fr;q=0.5" with only ".de" and ".fr" present, ".de" becomes the
                // fallback, but ".fr" is returned, since any found variant beats a fallback.
                if (size_t dash = tag.find('-'); dash != std::string::npos) {
                    std::string base = Fill(pattern, "." + tag.substr(0, dash));
                    if (Exists(base)) {
                        fallback = base;
                    }
                }
            }
            if (pos < 0) {
                break;
            }
        }
    }
    if (result.empty()) {
        result = fallback.empty() ? Fill(pattern, "") : fallback;
    }
    return result;
}

std::string SelectLanguageXmlFile(const std::string& list, const std::string& folder,
                                  const std::string& baseName)
{
    return SelectLanguageFile(list, (std::filesystem::path(folder) / baseName).string() + std::string(kSlot) +
                                        ".xml");
}

std::string GetGuiHelpFolder()
{
    return (std::filesystem::path(GetConfigPath(ConfigKeys::TEALHome, "")) / "gui" / "help").string();
}

std::string SelectWebHelpLanguage(const std::string& list, const std::string& baseFolder)
{
    std::string chosen = SelectLanguageFile(list, (std::filesystem::path(baseFolder) / "WebHelp").string() +
                                                      std::string(kSlot));
    // Only the last component is returned, "WebHelp.de" or "WebHelp"; a folder of that name counts
    // as existing.
    return std::filesystem::path(chosen).filename().string();
}

} // namespace TealConfig
