// The glyphs of the text objects that draw one marked word, as the converter writes them, shown
// again so that a reader places the word's replacement text over the whole word. A reader takes
// that place from where the first glyph inside the sequence starts to where the last one ends; the
// converter draws a right-to-left word from its right end, a mark after its letter and off the
// baseline, and a word that needs several fonts (a Persian non-joiner, ideographs with the blanks
// between them) as one text object per font.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TealProxy::ReadMode {

struct WordGlyph
{
    std::string_view font; // the operands of its Tf
    double x;              // its origin from the start of the line
    double y;
    std::string_view show; // "<0001> Tj"
};

struct WordGlyphs
{
    std::string_view matrix; // the operands of the Tm
    std::vector<WordGlyph> glyphs;
};

// The glyphs of a text object's body (between BT and ET) as the converter writes a word: a font
// ("/F7 13 Tf") and a matrix that neither turns nor mirrors ("1 0 0 -1 0 0 Tm"), then each glyph
// moved to from the line's start ("10 -28 Td <0001> Tj"), with the font changed between glyphs or
// not; nullopt for any other body.
std::optional<WordGlyphs> ReadWordGlyphs(std::string_view body);

// Whether the glyphs of two text objects stand on one line: one matrix, and the same baseline (where
// most of each one's glyphs stand).
bool OnOneLine(const WordGlyphs& a, const WordGlyphs& b);

// A body that shows the glyphs from the leftmost on the baseline to the rightmost there, each at its
// own place, so that the sheet stays as it was; nullopt when they are shown so already, unless
// always.
std::optional<std::string> LeftToRight(const WordGlyphs& word, bool always);

} // namespace TealProxy::ReadMode
