// How the text of a marked word is shared among the glyphs that draw it, so that a reader that
// reads each glyph through its font's to-Unicode map reads the word: the pieces, in the order the
// glyphs are shown, make up the text. Both common readers take a glyph's text of up to eight
// characters, and a character past the first plane only as a glyph's whole text (mupdf reads any
// other text of one as replacement characters, or nothing); a glyph's empty text is read as a blank
// or a stand-in by one of them, so a glyph gets none only where the glyphs outnumber the characters
// (a vowel drawn in two parts), and is then drawn without text. A glyph whose share is more than one
// such text (a letter with many marks, an emoji with a variation selector or joined to another) is
// shown once for each text, side by side over its own width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace TealProxy::ReadMode {

// The most UTF-16 units of one glyph's text.
inline constexpr std::size_t kMostUnitsPerGlyph = 8;

// The text (UTF-16) shared among that many glyphs, pieces[i] glyph i's share: the characters in
// order, each glyph at least one, as evenly as the limits let, a character past the first plane
// alone; a share the limits do not hold (the last glyph takes what is left) as several texts that
// they do; the glyphs past the last character get no text.
std::vector<std::vector<std::u16string>> GlyphPieces(std::u16string_view text, std::size_t glyphs);

} // namespace TealProxy::ReadMode
