// The text layer of the marked words, given to their glyphs across the pages of one PDF: each
// marked word's text is shared among the glyphs that draw it (GlyphPieces), each glyph shown under
// a code of its font whose to-Unicode text is its share (FontCodes), so that readers which ignore
// replacement texts read the word as well as those that honour them. A glyph left without text
// (the glyphs outnumber the characters) is drawn as its outline. A word that reads right to left
// keeps its replacement text besides (readers put right-to-left text in reading order themselves,
// from a word's text as a whole); so does a word whose glyphs or fonts are written otherwise than
// the converter writes them, which keeps its glyphs.
#pragma once

#include "readmode/text/TextMarks.h"

#include <string>
#include <string_view>
#include <vector>

namespace TealProxy::ReadMode {

class PdfObjects;

// Rewrites the content streams of the pages (texts[n - 1] is mark n's word and its ink) and the fonts their
// marked words use; maps rewrites each font's to-Unicode map before the new codes are added to it.
// Returns whether anything changed.
bool GiveGlyphsTheirTexts(PdfObjects& objects, const std::vector<OwnText>& texts,
                          std::string (*maps)(std::string_view));

} // namespace TealProxy::ReadMode
