#include "readmode/pdf/GlyphPieces.h"

#include <algorithm>
#include <unicode/utf16.h>

namespace TealProxy::ReadMode {

namespace {

bool PastTheFirstPlane(std::u16string_view character)
{
    return character.size() == 2;
}

// Whether a reader takes the character after the text as part of one glyph's text.
bool Takes(const std::u16string& text, std::u16string_view character)
{
    const bool alone = text.size() == 2 && U16_IS_LEAD(text[0]);
    return text.empty() ||
           (!PastTheFirstPlane(character) && !alone && text.size() + character.size() <= kMostUnitsPerGlyph);
}

} // namespace

std::vector<std::vector<std::u16string>> GlyphPieces(std::u16string_view text, std::size_t glyphs)
{
    // The characters, each as its units.
    std::vector<std::u16string_view> characters;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length =
            U16_IS_LEAD(text[i]) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1]) ? 2 : 1;
        characters.push_back(text.substr(i, length));
        i += length;
    }
    std::vector<std::vector<std::u16string>> pieces(glyphs);
    std::size_t next = 0;
    for (std::size_t k = 0; k < glyphs && next < characters.size(); ++k) {
        const std::size_t left = characters.size() - next;
        const std::size_t slots = glyphs - k;
        // An even share of what is left, leaving each later glyph one character; the last glyph
        // takes the rest, in as many texts as it needs.
        std::size_t take = std::min((left + slots - 1) / slots, left - std::min(left, slots - 1));
        take = slots == 1 ? left : std::max<std::size_t>(take, 1);
        std::vector<std::u16string>& piece = pieces[k];
        for (std::size_t n = 0; n < take; ++n) {
            const std::u16string_view character = characters[next];
            if (piece.empty() || !Takes(piece.back(), character)) {
                if (!piece.empty() && slots > 1) {
                    break;
                }
                piece.emplace_back();
            }
            piece.back() += character;
            ++next;
        }
    }
    return pieces;
}

} // namespace TealProxy::ReadMode
