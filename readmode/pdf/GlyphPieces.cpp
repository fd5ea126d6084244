#include "readmode/pdf/GlyphPieces.h"

#include <algorithm>
#include <unicode/utf16.h>

namespace TealProxy::ReadMode {

std::vector<std::u16string> GlyphPieces(std::u16string_view text, std::size_t glyphs)
{
    // The characters, each as its units.
    std::vector<std::u16string_view> characters;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length =
            U16_IS_LEAD(text[i]) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1]) ? 2 : 1;
        characters.push_back(text.substr(i, length));
        i += length;
    }
    std::vector<std::u16string> pieces(glyphs);
    std::size_t next = 0;
    for (std::size_t k = 0; k < glyphs && next < characters.size(); ++k) {
        const std::size_t left = characters.size() - next;
        const std::size_t slots = glyphs - k;
        // An even share of what is left, leaving each later glyph one character.
        std::size_t take = std::min((left + slots - 1) / slots, left - std::min(left, slots - 1));
        take = std::max<std::size_t>(take, 1);
        if (slots == 1) {
            take = left;
        }
        std::u16string& piece = pieces[k];
        for (std::size_t n = 0; n < take; ++n) {
            const std::u16string_view character = characters[next];
            // A character past the first plane stands alone in its piece.
            const bool astral = character.size() == 2;
            const bool alone = piece.size() == 2 && U16_IS_LEAD(piece[0]);
            const bool full = piece.size() + character.size() > kMostUnitsPerGlyph;
            if (!piece.empty() && slots > 1 && (astral || alone || full)) {
                break;
            }
            piece += character;
            ++next;
        }
    }
    return pieces;
}

} // namespace TealProxy::ReadMode
