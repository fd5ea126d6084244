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

// The glyph's two-byte code as the converter shows it ("<0001> Tj"); nullopt for any other show.
std::optional<unsigned> CodeOf(const WordGlyph& glyph);

// The order to show the glyphs in: the leftmost on the baseline first, the rightmost there last,
// the others in between in their own order.
std::vector<std::size_t> LeftToRightOrder(const WordGlyphs& word);

// How the rewrite shows a glyph: as the converter shows it, or under other codes of its font (one
// after the other, each moving the pen on); and drawn as its outline (a filled path in glyph space,
// 1000 units to the em; empty for a glyph that draws nothing) where it stood, the glyph then shown
// (if at all) as invisible text, each code stretched (horizontal scaling, in percent) as stretch
// says, so that together they reach as far as the glyph should.
struct ShownGlyph
{
    std::vector<unsigned> codes;
    bool outlined = false;
    std::string outline;
    double stretch = 100;
};

// A body that shows the glyphs in that order (indices into word.glyphs), each at its own place, so
// that the sheet stays as it was; shown, when given, says how (one per glyph, in word.glyphs' order),
// and the outlined glyphs are left out (OutlineGlyphs paints them).
std::string ShowGlyphs(const WordGlyphs& word, const std::vector<std::size_t>& order,
                       const std::vector<ShownGlyph>* shown = nullptr);
// The outlined glyphs (shown, one per glyph) painted each where it stood, between the text object
// the body belongs to and a new one it begins; empty when there are none.
std::string OutlineGlyphs(const WordGlyphs& word, const std::vector<ShownGlyph>& shown);

// Where most of the glyphs stand up and down.
double BaselineOf(const std::vector<WordGlyph>& glyphs);
// Whether two positions are one.
bool SamePosition(double a, double b);

// ShowGlyphs in LeftToRightOrder; nullopt when the glyphs are shown so already, unless always.
std::optional<std::string> LeftToRight(const WordGlyphs& word, bool always);

} // namespace TealProxy::ReadMode
