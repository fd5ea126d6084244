/*
 * Reads a composite font's W array, to-Unicode CMap and CIDToGIDMap to find the highest code the
 * font already uses, then hands out codes above it. Each new code stands for an existing code's
 * glyph and width, with a text of its own. Code records each new pair in added_ and given_.
 * Widths, ToUnicode and GlyphMap rebuild the font's W array, CMap and glyph map from added_, so
 * they hold only the codes given before they are called.
 */
#include "readmode/pdf/FontCodes.h"

#include "readmode/pdf/ContentTokens.h"
#include "readmode/pdf/PdfNumber.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace TealProxy::ReadMode {

namespace {

// Codes are two bytes, so no new code goes past this, and ReadWidths stops its ranges here.
constexpr unsigned kLastCode = 0xFFFF;
// The most entries of one bfchar section a CMap may hold.
constexpr std::size_t kMostPerSection = 100;

// "<0a1F>" as its value; nullopt for anything else.
std::optional<unsigned> HexCode(std::string_view token)
{
    // Example: "<0a1F>" gives 0xA1F (2591). "<>" is too short, "<0x1F>" leaves 'x' unread, and a
    // value too big for unsigned fails from_chars; each of these gives nullopt.
    if (token.size() < 3 || token.front() != '<' || token.back() != '>') {
        return std::nullopt;
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(token.data() + 1, token.data() + token.size() - 1, value, 16);
    return error == std::errc() && end == token.data() + token.size() - 1 ? std::optional<unsigned>(value)
                                                                          : std::nullopt;
}

// The highest source code a to-Unicode map names (in its bfchar and bfrange sections).
unsigned HighestSource(std::string_view map)
{
    unsigned highest = 0;
    Lexer lexer(map);
    bool inSection = false;
    bool inList = false;    // an array of destinations, whose items are no sources
    std::size_t column = 0; // the token's place in its entry
    std::size_t perEntry = 2;
    while (const std::optional<Token> token = lexer.Next()) {
        const std::string_view word = map.substr(token->begin, token->end - token->begin);
        if (word == "beginbfchar" || word == "beginbfrange") {
            inSection = true;
            perEntry = word == "beginbfchar" ? 2 : 3;
            column = 0;
            continue;
        }
        if (word == "endbfchar" || word == "endbfrange") {
            inSection = false;
            continue;
        }
        // Tokens outside the sections, such as the count before each beginbfchar, name no source.
        if (!inSection) {
            continue;
        }
        if (word == "[") {
            inList = true;
            continue;
        }
        // An array is only ever a bfrange destination, the last item of its entry, so its ']'
        // starts the next entry. The '[' itself does not step the column.
        if (word == "]") {
            inList = false;
            column = 0;
            continue;
        }
        if (inList) {
            continue;
        }
        // Only the columns before the destination are sources: column 0 in bfchar, columns 0 and 1
        // in bfrange. Example: "<0020> <007E> <0020>" in a bfrange raises highest to 0x7E, and the
        // destination is ignored.
        if (column + 1 < perEntry) {
            if (const std::optional<unsigned> code = HexCode(word)) {
                highest = std::max(highest, *code);
            }
        }
        column = (column + 1) % perEntry;
    }
    return highest;
}

// The W array's widths by code: "c [w1 w2 ...]" and "c1 c2 w" entries.
std::map<unsigned, double> ReadWidths(std::string_view widths)
{
    std::map<unsigned, double> out;
    std::vector<double> pending; // numbers of an entry not yet whole
    int depth = 0;
    unsigned next = 0; // the code of a list's next width
    Lexer lexer(widths);
    while (const std::optional<Token> token = lexer.Next()) {
        const std::string_view word = widths.substr(token->begin, token->end - token->begin);
        if (word == "[") {
            // On entering an inner list, the number just read is its first code. Example: "[1 [500
            // 600]]" gives code 1 width 500 and code 2 width 600.
            if (++depth == 2) {
                next = pending.empty() ? 0 : static_cast<unsigned>(pending.back());
                pending.clear();
            }
            continue;
        }
        if (word == "]") {
            --depth;
            continue;
        }
        const std::optional<double> value = Number(word);
        // Non-numbers such as "null", and negative widths, are dropped without moving next or
        // touching pending.
        if (!value || *value < 0) {
            continue;
        }
        if (depth == 2) {
            if (next <= kLastCode) {
                out[next++] = *value;
            }
        } else if (depth == 1) {
            pending.push_back(*value);
            // Three numbers at the outer level make a range "c1 c2 w": "[10 12 250]" sets codes
            // 10, 11 and 12 to 250, and c1 past c2 sets none.
            if (pending.size() == 3) {
                // Both ends are clamped. A start past 0xFFFF becomes 0x10000, so the loop does not
                // run, and since last is at most 0xFFFF, ++c cannot wrap.
                const auto last = static_cast<unsigned>(std::min<double>(pending[1], kLastCode));
                for (auto c = static_cast<unsigned>(std::min<double>(pending[0], kLastCode + 1.0)); c <= last;
                     ++c) {
                    out[c] = pending[2];
                }
                pending.clear();
            }
        }
    }
    return out;
}

// Upper-case hex with at least four digits, the way CMap codes and UTF-16 units are written; the
// values passed in fit in four.
std::string Hex(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

} // namespace

FontCodes::FontCodes(std::string_view widths, double otherWidth, std::string_view toUnicode,
                     std::optional<std::string> glyphMap)
    : widths_(widths), widthOf_(ReadWidths(widths)), otherWidth_(otherWidth), glyphMap_(std::move(glyphMap))
{
    unsigned highest = HighestSource(toUnicode);
    if (!widthOf_.empty()) {
        highest = std::max(highest, widthOf_.rbegin()->first);
    }
    // The glyph map holds two bytes per code, so 200 bytes cover codes 0 to 99 and raise highest
    // to 99. A map under two bytes names no code.
    if (glyphMap_ && glyphMap_->size() >= 2) {
        highest = std::max(highest, static_cast<unsigned>(glyphMap_->size() / 2 - 1));
    }
    // When nothing is named, highest stays 0 and new codes start at 1. When highest is 0xFFFF,
    // first_ is past kLastCode and Code refuses every new pair.
    first_ = highest + 1;
}

std::optional<unsigned> FontCodes::Code(unsigned code, const std::u16string& text)
{
    const auto key = std::make_pair(code, text);
    // A pair already given keeps its code, even after the codes have run out.
    const auto found = given_.find(key);
    if (found != given_.end()) {
        return found->second;
    }
    // New codes are handed out densely in call order: with first_ 0x100, the third new pair gets
    // 0x102. ToUnicode and GlyphMap rebuild each code from its place in added_.
    const unsigned next = first_ + static_cast<unsigned>(added_.size());
    if (next > kLastCode || text.empty()) {
        return std::nullopt;
    }
    added_.push_back(key);
    given_.emplace(key, next);
    return next;
}

unsigned FontCodes::Glyph(unsigned code) const
{
    if (!glyphMap_) {
        return code;
    }
    // Two big-endian bytes per code; widening to size_t keeps code * 2 from wrapping. Example:
    // bytes 0x01 0x2C at offsets 10 and 11 make code 5 show glyph 300. A code past the map shows
    // glyph 0.
    const std::size_t at = std::size_t{code} * 2;
    if (at + 1 >= glyphMap_->size()) {
        return 0;
    }
    return static_cast<unsigned>(static_cast<unsigned char>((*glyphMap_)[at])) << 8 |
           static_cast<unsigned char>((*glyphMap_)[at + 1]);
}

double FontCodes::Width(unsigned code) const
{
    const auto found = widthOf_.find(code);
    return found == widthOf_.end() ? otherWidth_ : found->second;
}

std::string FontCodes::Widths() const
{
    // The new codes in one run of widths, inside the array given.
    std::string run = " " + std::to_string(first_) + " [";
    for (const auto& [code, text] : added_) {
        // Each new code takes the width of the code it stands for, so its glyph moves the pen as
        // far as before.
        run += " " + PdfNumber(Width(code), 3);
    }
    run += " ]";
    std::string out = widths_;
    // The run goes just before the outer array's last ']': "[1 [500]]" with first_ 3 and one new
    // code for code 1 becomes "[1 [500] 3 [ w ] ]", where w is code 1's width. A W without
    // brackets, such as "null", is replaced by an array holding only the run.
    const std::size_t close = out.rfind(']');
    if (close == std::string::npos || out.find('[') == std::string::npos) {
        return "[" + run + " ]";
    }
    return out.insert(close, run + " ");
}

std::string FontCodes::ToUnicode(std::string_view map) const
{
    std::string sections;
    // Each bfchar section holds at most kMostPerSection entries: 250 new codes make sections of
    // 100, 100 and 50.
    for (std::size_t i = 0; i < added_.size(); i += kMostPerSection) {
        const std::size_t count = std::min(kMostPerSection, added_.size() - i);
        sections += std::to_string(count) + " beginbfchar\n";
        for (std::size_t k = i; k < i + count; ++k) {
            // Entry k is code first_ + k, matching Code's numbering. The text is written as its
            // UTF-16 units, surrogates included.
            sections += "<" + Hex(first_ + static_cast<unsigned>(k)) + "> <";
            for (const char16_t unit : added_[k].second) {
                sections += Hex(unit);
            }
            sections += ">\n";
        }
        sections += "endbfchar\n";
    }
    std::string out(map);
    // The sections go before the last endcmap. A map without one comes back unchanged, which
    // leaves the new codes without text.
    const std::size_t end = out.rfind("endcmap");
    return end == std::string::npos ? out : out.insert(end, sections);
}

std::string FontCodes::GlyphMap() const
{
    std::string out;
    const unsigned codes = first_ + static_cast<unsigned>(added_.size());
    out.reserve(std::size_t{codes} * 2);
    // Every code from 0 to the last new one gets two big-endian bytes. Old codes keep their glyph
    // (the identity when no map was given, 0 past the given map), and new code first_ + i takes
    // the glyph of added_[i]'s code. Example: first_ 3 and one new code for code 1 give 8 bytes,
    // the last two being Glyph(1).
    for (unsigned code = 0; code < codes; ++code) {
        const unsigned glyph = code < first_ ? Glyph(code) : Glyph(added_[code - first_].first);
        out += static_cast<char>(glyph >> 8);
        out += static_cast<char>(glyph & 0xFF);
    }
    return out;
}

} // namespace TealProxy::ReadMode
