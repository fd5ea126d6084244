/*
 * Opens an embedded font's bytes as a FreeType face in a FreeType instance of its own. It turns a
 * glyph, loaded unscaled and unhinted, into a filled PDF path at 1000 units to the em through
 * OutlinePath.
 */
#include "readmode/pdf/FontProgram.h"

#include "readmode/pdf/FontLibraries.h"

#include <stdexcept>

namespace TealProxy::ReadMode {

struct FontProgram::Face
{
    explicit Face(const FontLibraries& libraries) : f(libraries) {}
    // Frees the face before its library, and skips null handles left by a start that failed.
    ~Face()
    {
        if (face != nullptr) {
            f.doneFace(face);
        }
        if (library != nullptr) {
            f.doneFreeType(library);
        }
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    const FontLibraries& f;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

FontProgram::FontProgram(std::string bytes) : bytes_(std::move(bytes))
{
    auto face = std::make_unique<Face>(LoadedFontLibraries());
    const FontLibraries& f = face->f;
    if (f.initFreeType(&face->library) != 0) {
        face->library = nullptr;
        throw std::runtime_error("the font library cannot be started");
    }
    // The face reads bytes_, the member, not the moved-from parameter, so the buffer lives as long
    // as this object.
    if (f.newMemoryFace(face->library, reinterpret_cast<const FT_Byte*>(bytes_.data()),
                        static_cast<FT_Long>(bytes_.size()), 0, &face->face) != 0) {
        face->face = nullptr;
        throw std::runtime_error("an embedded font cannot be read");
    }
    face_ = std::move(face);
}

FontProgram::~FontProgram() = default;

std::string FontProgram::Outline(unsigned glyph) const
{
    const FontLibraries& f = face_->f;
    const FT_Face face = face_->face;
    constexpr double kUnitsPerEm = 1000;
    // Checks the glyph index, keeps the division below from a zero em size, and rejects bitmap
    // glyphs, which have no outline.
    if (glyph >= static_cast<unsigned>(face->num_glyphs) || face->units_per_EM == 0 ||
        f.loadGlyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        throw std::runtime_error("a glyph of an embedded font cannot be read");
    }
    // Example: at 2048 units per em, a point at 1024 lands at 500.
    return OutlinePath(f, face->glyph->outline, kUnitsPerEm / face->units_per_EM);
}

} // namespace TealProxy::ReadMode
