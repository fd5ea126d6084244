// The glyphs of the page numbers ("0" to "9" and "/") in the footer's font, Roboto Bold, as outlines
// for a font embedded in the PDF of page numbers: every font of a printed sheet is in its file, so
// no reader or printer puts a font of its own in its place.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace TealProxy::ReadMode {

// One character's glyph in units of 1/1000 of the font size: its advance, its box (left, bottom,
// right, top) and its outline as PDF path operators, filled.
struct NumberGlyph
{
    char character = 0;
    double advance = 0;
    std::array<double, 4> box{};
    std::string outline;
};

// The glyphs of "/" and "0" to "9" in that order (their codes 47 to 57), read from the system's
// Roboto Bold once per process; empty, with the reason in the program log, when that font or one of
// its glyphs cannot be had.
const std::vector<NumberGlyph>& NumberGlyphs();

} // namespace TealProxy::ReadMode
