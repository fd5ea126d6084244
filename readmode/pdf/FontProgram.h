// A font program embedded in a PDF (the bytes of a TrueType or OpenType font), read by FreeType for
// its glyphs' outlines: a glyph that must be drawn without text is drawn as its outline.
#pragma once

#include <memory>
#include <string>

namespace TealProxy::ReadMode {

class FontProgram
{
public:
    // Throws std::runtime_error when the font libraries cannot be loaded or FreeType cannot read the
    // bytes.
    explicit FontProgram(std::string bytes);
    ~FontProgram();
    FontProgram(const FontProgram&) = delete;
    FontProgram& operator=(const FontProgram&) = delete;

    // The glyph's outline (by its index in the program) in glyph space, 1000 units to the em, as a
    // filled path; empty for a glyph that draws nothing. Throws std::runtime_error when the glyph
    // cannot be read.
    std::string Outline(unsigned glyph) const;

private:
    struct Face;
    std::string bytes_; // FreeType reads them for as long as the face lives
    std::unique_ptr<Face> face_;
};

} // namespace TealProxy::ReadMode
