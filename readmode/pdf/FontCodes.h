// New codes in one of the converter's fonts, each for one of its glyphs and a text of its own, so
// that a marked word's glyphs read as the word in any reader that reads a glyph through its font's
// to-Unicode map (GlyphPieces shares the word among them). The converter writes every font as a
// Type 0 font of the Identity-H encoding over a TrueType-based CID font, whose codes are its CIDs:
// the new ones follow the highest the font uses, and map to the glyph of the code they stand for
// (CIDToGIDMap), with its width (W) and their own text (ToUnicode).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TealProxy::ReadMode {

class FontCodes
{
public:
    // The font's widths (its W array as PDF syntax, "null" for none) and the width of the codes it
    // does not name (DW), its to-Unicode map (the CMap program) and its CIDToGIDMap: nullopt for
    // /Identity, else the stream's bytes.
    FontCodes(std::string_view widths, double otherWidth, std::string_view toUnicode,
              std::optional<std::string> glyphMap);

    // The code that shows code's glyph, as wide, and reads as text (UTF-16, not empty); the same one
    // for the same pair. nullopt when the font has no codes left (two bytes hold them).
    std::optional<unsigned> Code(unsigned code, const std::u16string& text);

    // Whether a code was given.
    bool Added() const { return !added_.empty(); }
    // The glyph (its index in the font program) a code of the font shows.
    unsigned Glyph(unsigned code) const;
    // How far a code's glyph moves the pen (its width in the W array, else the other codes').
    double Width(unsigned code) const;

    // The W array with the new codes' widths (PDF syntax).
    std::string Widths() const;
    // The to-Unicode map given with the new codes' texts added to it.
    std::string ToUnicode(std::string_view map) const;
    // The CIDToGIDMap stream's bytes: each code's glyph as before, then the new codes' glyphs.
    std::string GlyphMap() const;

private:
    std::string widths_;                 // the W array as given
    std::map<unsigned, double> widthOf_; // by code
    double otherWidth_;
    std::optional<std::string> glyphMap_; // the CIDToGIDMap bytes given, nullopt: identity
    unsigned first_ = 0;                  // the first new code
    // The new code first_ + i stands for added_[i]: a code of the font and its text.
    std::vector<std::pair<unsigned, std::u16string>> added_;
    std::map<std::pair<unsigned, std::u16string>, unsigned> given_;
};

} // namespace TealProxy::ReadMode
