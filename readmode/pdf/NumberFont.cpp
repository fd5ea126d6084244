/*
 * Finds the file of the system's Roboto Bold through fontconfig, opens it with FreeType and reads
 * the unhinted, unscaled outlines of "/" and the ten digits, scaled to 1000 units per em.
 * Fontconfig is initialised only for the search and finalised before FreeType opens the file.
 * NumberGlyphs runs the load once per process, keeps the result in a static, and turns any failure
 * into an empty list plus a line in the program log.
 */
#include "readmode/pdf/NumberFont.h"

#include "base/log/ProgramLog.h"
#include "readmode/pdf/FontLibraries.h"

#include <memory>
#include <stdexcept>

namespace TealProxy::ReadMode {
namespace {

constexpr const char* kFamily = "Roboto";
constexpr double kUnitsPerEm = 1000; // the glyph space of the embedded font

// The file of the system's Roboto Bold, as fontconfig finds it.
std::string FontFile(const FontLibraries& f)
{
    const auto destroy = [&f](FcPattern* pattern) { f.patternDestroy(pattern); };
    using Pattern = std::unique_ptr<FcPattern, decltype(destroy)>;
    // The pattern asks for the family, bold weight and roman slant; the two substitution calls
    // then fill in every property left unset before matching.
    const Pattern wanted(f.patternCreate(), destroy);
    f.addString(wanted.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
    f.addInteger(wanted.get(), FC_WEIGHT, FC_WEIGHT_BOLD);
    f.addInteger(wanted.get(), FC_SLANT, FC_SLANT_ROMAN);
    f.configSubstitute(nullptr, wanted.get(), FcMatchPattern);
    f.defaultSubstitute(wanted.get());
    FcResult result = FcResultNoMatch;
    const Pattern found(f.fontMatch(nullptr, wanted.get(), &result), destroy);
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    int weight = 0;
    // Fontconfig answers with its nearest font even when no Roboto Bold is installed, so the match
    // is refused unless the family and the weight are exactly the ones asked for.
    if (!found || f.getString(found.get(), FC_FAMILY, 0, &family) != FcResultMatch ||
        std::string(reinterpret_cast<const char*>(family)) != kFamily ||
        f.getInteger(found.get(), FC_WEIGHT, 0, &weight) != FcResultMatch || weight != FC_WEIGHT_BOLD ||
        f.getString(found.get(), FC_FILE, 0, &file) != FcResultMatch) {
        throw std::runtime_error("the system has no Roboto Bold");
    }
    // The path is copied into the returned string before the destruction of found frees the
    // pattern that owns it.
    return reinterpret_cast<const char*>(file);
}

std::vector<NumberGlyph> Load()
{
    const FontLibraries& f = LoadedFontLibraries();
    // Fontconfig's configuration is needed only to find the file: it goes again when that is known.
    struct Fontconfig
    {
        explicit Fontconfig(const FontLibraries& f) : f_(f) { f_.init(); }
        ~Fontconfig() { f_.fini(); }
        Fontconfig(const Fontconfig&) = delete;
        Fontconfig& operator=(const Fontconfig&) = delete;
        const FontLibraries& f_;
    };
    // The lambda's scope bounds the Fontconfig guard, so fini runs even when FontFile throws.
    const std::string file = [&f] {
        const Fontconfig fontconfig(f);
        return FontFile(f);
    }();
    FT_Library raw = nullptr;
    if (f.initFreeType(&raw) != 0) {
        throw std::runtime_error("the font library cannot be started");
    }
    const auto doneLibrary = [&f](FT_Library library) { f.doneFreeType(library); };
    const std::unique_ptr<FT_LibraryRec_, decltype(doneLibrary)> library(raw, doneLibrary);
    FT_Face face = nullptr;
    if (f.newFace(library.get(), file.c_str(), 0, &face) != 0) {
        throw std::runtime_error(file + " cannot be read");
    }
    const auto doneFace = [&f](FT_Face done) { f.doneFace(done); };
    // Declared after the library's owner, the face is released first, as FreeType needs.
    const std::unique_ptr<FT_FaceRec_, decltype(doneFace)> owned(face, doneFace);
    // For example, a face of 2048 units per em gives a scale of about 0.488, so an advance of 1171
    // units becomes about 571.8.
    const double scale = kUnitsPerEm / face->units_per_EM;
    std::vector<NumberGlyph> glyphs;
    // The order "/" then "0" to "9" follows their ASCII codes 47 to 57, so PageNumbers can index a
    // glyph by its character minus '/'.
    for (const char c : std::string("/0123456789")) {
        const FT_UInt index = f.charIndex(face, static_cast<FT_ULong>(c));
        // Index 0 is the missing glyph; FT_LOAD_NO_SCALE keeps font units for the scale above, and
        // a glyph that is not an outline has no path to give.
        if (index == 0 || f.loadGlyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            throw std::runtime_error(file + " has no glyph for \"" + std::string(1, c) + "\"");
        }
        FT_BBox box{};
        f.outlineBox(&face->glyph->outline, &box);
        NumberGlyph glyph;
        glyph.character = c;
        glyph.advance = static_cast<double>(face->glyph->metrics.horiAdvance) * scale;
        glyph.box = {static_cast<double>(box.xMin) * scale, static_cast<double>(box.yMin) * scale,
                     static_cast<double>(box.xMax) * scale, static_cast<double>(box.yMax) * scale};
        glyph.outline = OutlinePath(f, face->glyph->outline, scale);
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

} // namespace

const std::vector<NumberGlyph>& NumberGlyphs()
{
    // A throwing load is logged only once: every later call returns the same empty list.
    static const std::vector<NumberGlyph> glyphs = [] {
        try {
            return Load();
        } catch (const std::runtime_error& e) {
            ProgramLog::Log(std::string("The page numbers are printed without an embedded font: ") +
                            e.what());
            return std::vector<NumberGlyph>();
        }
    }();
    return glyphs;
}

} // namespace TealProxy::ReadMode
