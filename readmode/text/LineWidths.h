// The width a line of text takes on the sheet in the diagram boxes' font (9 pt, 12 px), an upper
// bound of what the fonts draw, so that a box made that wide hides no end of its longest line.
#pragma once

#include <cstddef>
#include <string>

namespace TealProxy::ReadMode {

// The line's width in pixels, per character: 9 for a letter of Latin, Greek, Cyrillic or any script
// whose fonts draw no wider, 18 for a wide one (ideographs, kana, Hangul, fullwidth forms, emoji), the
// widest advance its fonts have for a letter of a script whose letters are wider (Tamil, Malayalam,
// Sinhala, Arabic, ...; a two-part vowel sign counted as its two parts), nothing for a combining
// mark, joiner or other format character.
std::size_t sheetLineWidth(const std::string& text);

} // namespace TealProxy::ReadMode
