#include "readmode/pdf/TextLayer.h"

#include "readmode/pdf/PdfLibrary.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <sstream>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <vector>

namespace TealProxy::ReadMode {

namespace {

// The ideograph a radical is a compatibility form of (its NFKC form), else the code point itself.
unsigned Ideograph(unsigned code)
{
    constexpr unsigned kFirstRadical = 0x2E80;
    constexpr unsigned kLastRadical = 0x2FDF;
    if (code < kFirstRadical || code > kLastRadical) {
        return code;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || nfkc == nullptr) {
        return code;
    }
    const icu::UnicodeString normal = nfkc->normalize(icu::UnicodeString(static_cast<UChar32>(code)), status);
    return U_SUCCESS(status) && normal.length() == 1 ? static_cast<unsigned>(normal.charAt(0)) : code;
}

// "<2F42>" read as 0x2F42; nullopt for any other token (longer destinations are left alone).
std::optional<unsigned> Code(std::string_view token)
{
    if (token.size() != 6 || token.front() != '<' || token.back() != '>') {
        return std::nullopt;
    }
    unsigned code = 0;
    const auto [end, error] = std::from_chars(token.data() + 1, token.data() + 5, code, 16);
    return error == std::errc() && end == token.data() + 5 ? std::optional<unsigned>(code) : std::nullopt;
}

std::string Token(unsigned code)
{
    char text[8];
    std::snprintf(text, sizeof text, "<%04X>", code);
    return text;
}

// A destination token with its radical replaced.
std::string Mapped(const std::string& token)
{
    const std::optional<unsigned> code = Code(token);
    return code ? Token(Ideograph(*code)) : token;
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == '[' || c == ']') {
            if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
            words.emplace_back(1, c);
        } else if (c == ' ' || c == '\t' || c == '\r') {
            if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

// One line of a bfrange section: "<a> <b> [<d> ...]" or "<a> <b> <d>" (d counting up from a to b).
std::string RangeLine(const std::string& line)
{
    const std::vector<std::string> words = Words(line);
    if (words.size() < 3) {
        return line;
    }
    const std::optional<unsigned> first = Code(words[0]);
    const std::optional<unsigned> last = Code(words[1]);
    const std::optional<unsigned> target = Code(words[2]);
    std::string out = words[0] + " " + words[1] + " ";
    if (words[2] == "[") {
        for (std::size_t i = 2; i < words.size(); ++i) {
            out += (i > 2 ? " " : "") + (words[i] == "[" || words[i] == "]" ? words[i] : Mapped(words[i]));
        }
        return out;
    }
    if (!first || !last || !target || *last < *first || words.size() != 3) {
        return line;
    }
    bool changes = false;
    for (unsigned i = 0; i <= *last - *first; ++i) {
        changes = changes || Ideograph(*target + i) != *target + i;
    }
    if (!changes) {
        return line;
    }
    out += "[";
    for (unsigned i = 0; i <= *last - *first; ++i) {
        out += Token(Ideograph(*target + i)) + " ";
    }
    return out + "]";
}

// One line of a bfchar section: "<source> <destination>".
std::string CharLine(const std::string& line)
{
    const std::vector<std::string> words = Words(line);
    return words.size() == 2 ? words[0] + " " + Mapped(words[1]) : line;
}

} // namespace

std::string WithIdeographs(std::string_view cmap)
{
    std::istringstream lines{std::string(cmap)};
    std::string out;
    std::string line;
    enum class Section
    {
        kNone,
        kRange,
        kChar
    } section = Section::kNone;
    while (std::getline(lines, line)) {
        if (line.find("endbfrange") != std::string::npos || line.find("endbfchar") != std::string::npos) {
            section = Section::kNone;
        } else if (section == Section::kRange) {
            line = RangeLine(line);
        } else if (section == Section::kChar) {
            line = CharLine(line);
        } else if (line.find("beginbfrange") != std::string::npos) {
            section = Section::kRange;
        } else if (line.find("beginbfchar") != std::string::npos) {
            section = Section::kChar;
        }
        out += line;
        if (!lines.eof()) {
            out += '\n';
        }
    }
    return out;
}

void UseOwnCharacters(const PdfLibrary& library, const std::filesystem::path& pdf)
{
    library.RewriteToUnicodeMaps(pdf, [](std::string_view cmap) { return WithIdeographs(cmap); });
}

} // namespace TealProxy::ReadMode
