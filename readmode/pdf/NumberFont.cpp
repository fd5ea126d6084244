#include "readmode/pdf/NumberFont.h"

#include "base/log/ProgramLog.h"
#include "platform/SharedLibrary.h"

#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <freetype/freetype.h>
#include <freetype/ftoutln.h>
#include <ft2build.h>
#include <memory>
#include <stdexcept>

namespace TealProxy::ReadMode {
namespace {

constexpr const char* kFamily = "Roboto";
constexpr double kUnitsPerEm = 1000; // the glyph space of the embedded font

// The font libraries are loaded by name when the glyphs are first needed, never linked: the font
// library brings the PNG library with it, and every engine start would pay for both though most
// sessions print nothing.
struct FontLibraries
{
    Platform::SharedLibraryReference fontconfig;
    Platform::SharedLibraryReference freetype;
    decltype(&::FcInit) init = nullptr;
    decltype(&::FcFini) fini = nullptr;
    decltype(&::FcPatternCreate) patternCreate = nullptr;
    decltype(&::FcPatternDestroy) patternDestroy = nullptr;
    decltype(&::FcPatternAddString) addString = nullptr;
    decltype(&::FcPatternAddInteger) addInteger = nullptr;
    decltype(&::FcPatternGetString) getString = nullptr;
    decltype(&::FcPatternGetInteger) getInteger = nullptr;
    decltype(&::FcConfigSubstitute) configSubstitute = nullptr;
    decltype(&::FcDefaultSubstitute) defaultSubstitute = nullptr;
    decltype(&::FcFontMatch) fontMatch = nullptr;
    decltype(&::FT_Init_FreeType) initFreeType = nullptr;
    decltype(&::FT_Done_FreeType) doneFreeType = nullptr;
    decltype(&::FT_New_Face) newFace = nullptr;
    decltype(&::FT_Done_Face) doneFace = nullptr;
    decltype(&::FT_Get_Char_Index) charIndex = nullptr;
    decltype(&::FT_Load_Glyph) loadGlyph = nullptr;
    decltype(&::FT_Outline_Get_CBox) outlineBox = nullptr;
    decltype(&::FT_Outline_Decompose) outlineDecompose = nullptr;
};

FontLibraries LoadFontLibraries()
{
    FontLibraries f;
    f.fontconfig = Platform::RequireSharedLibrary(TEAL_FONTCONFIG_LIBRARY);
    f.freetype = Platform::RequireSharedLibrary(TEAL_FREETYPE_LIBRARY);
    Platform::RequireLibraryFunction(f.fontconfig, "FcInit", f.init);
    Platform::RequireLibraryFunction(f.fontconfig, "FcFini", f.fini);
    Platform::RequireLibraryFunction(f.fontconfig, "FcPatternCreate", f.patternCreate);
    Platform::RequireLibraryFunction(f.fontconfig, "FcPatternDestroy", f.patternDestroy);
    Platform::RequireLibraryFunction(f.fontconfig, "FcPatternAddString", f.addString);
    Platform::RequireLibraryFunction(f.fontconfig, "FcPatternAddInteger", f.addInteger);
    Platform::RequireLibraryFunction(f.fontconfig, "FcPatternGetString", f.getString);
    Platform::RequireLibraryFunction(f.fontconfig, "FcPatternGetInteger", f.getInteger);
    Platform::RequireLibraryFunction(f.fontconfig, "FcConfigSubstitute", f.configSubstitute);
    Platform::RequireLibraryFunction(f.fontconfig, "FcDefaultSubstitute", f.defaultSubstitute);
    Platform::RequireLibraryFunction(f.fontconfig, "FcFontMatch", f.fontMatch);
    Platform::RequireLibraryFunction(f.freetype, "FT_Init_FreeType", f.initFreeType);
    Platform::RequireLibraryFunction(f.freetype, "FT_Done_FreeType", f.doneFreeType);
    Platform::RequireLibraryFunction(f.freetype, "FT_New_Face", f.newFace);
    Platform::RequireLibraryFunction(f.freetype, "FT_Done_Face", f.doneFace);
    Platform::RequireLibraryFunction(f.freetype, "FT_Get_Char_Index", f.charIndex);
    Platform::RequireLibraryFunction(f.freetype, "FT_Load_Glyph", f.loadGlyph);
    Platform::RequireLibraryFunction(f.freetype, "FT_Outline_Get_CBox", f.outlineBox);
    Platform::RequireLibraryFunction(f.freetype, "FT_Outline_Decompose", f.outlineDecompose);
    return f;
}

// The file of the system's Roboto Bold, as fontconfig finds it.
std::string FontFile(const FontLibraries& f)
{
    const auto destroy = [&f](FcPattern* pattern) { f.patternDestroy(pattern); };
    using Pattern = std::unique_ptr<FcPattern, decltype(destroy)>;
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
    if (!found || f.getString(found.get(), FC_FAMILY, 0, &family) != FcResultMatch ||
        std::string(reinterpret_cast<const char*>(family)) != kFamily ||
        f.getInteger(found.get(), FC_WEIGHT, 0, &weight) != FcResultMatch || weight != FC_WEIGHT_BOLD ||
        f.getString(found.get(), FC_FILE, 0, &file) != FcResultMatch) {
        throw std::runtime_error("the system has no Roboto Bold");
    }
    return reinterpret_cast<const char*>(file);
}

// The outline's contours as PDF path operators; quadratic curves become the cubic ones they equal.
class Outline
{
public:
    Outline(const FontLibraries& f, double scale) : f_(f), scale_(scale) {}

    std::string Take(const FT_Outline& outline)
    {
        FT_Outline_Funcs functions{};
        functions.move_to = &Outline::MoveTo;
        functions.line_to = &Outline::LineTo;
        functions.conic_to = &Outline::ConicTo;
        functions.cubic_to = &Outline::CubicTo;
        if (f_.outlineDecompose(const_cast<FT_Outline*>(&outline), &functions, this) != 0) {
            throw std::runtime_error("a glyph's outline cannot be read");
        }
        if (!path_.empty()) {
            path_ += "h f";
        }
        return path_;
    }

private:
    std::string Point(double x, double y) const
    {
        char text[48];
        std::snprintf(text, sizeof text, "%.1f %.1f ", x * scale_, y * scale_);
        return text;
    }
    static int MoveTo(const FT_Vector* to, void* self)
    {
        auto& o = *static_cast<Outline*>(self);
        o.path_ += (o.path_.empty() ? "" : "h ") + o.Point(to->x, to->y) + "m ";
        o.x_ = to->x;
        o.y_ = to->y;
        return 0;
    }
    static int LineTo(const FT_Vector* to, void* self)
    {
        auto& o = *static_cast<Outline*>(self);
        o.path_ += o.Point(to->x, to->y) + "l ";
        o.x_ = to->x;
        o.y_ = to->y;
        return 0;
    }
    static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* self)
    {
        auto& o = *static_cast<Outline*>(self);
        const double cx = static_cast<double>(control->x);
        const double cy = static_cast<double>(control->y);
        o.path_ += o.Point(o.x_ + 2 * (cx - o.x_) / 3, o.y_ + 2 * (cy - o.y_) / 3) +
                   o.Point(static_cast<double>(to->x) + 2 * (cx - static_cast<double>(to->x)) / 3,
                           static_cast<double>(to->y) + 2 * (cy - static_cast<double>(to->y)) / 3) +
                   o.Point(to->x, to->y) + "c ";
        o.x_ = to->x;
        o.y_ = to->y;
        return 0;
    }
    static int CubicTo(const FT_Vector* first, const FT_Vector* second, const FT_Vector* to, void* self)
    {
        auto& o = *static_cast<Outline*>(self);
        o.path_ += o.Point(first->x, first->y) + o.Point(second->x, second->y) + o.Point(to->x, to->y) + "c ";
        o.x_ = to->x;
        o.y_ = to->y;
        return 0;
    }

    const FontLibraries& f_;
    double scale_;
    double x_ = 0;
    double y_ = 0;
    std::string path_;
};

std::vector<NumberGlyph> Load()
{
    const FontLibraries f = LoadFontLibraries();
    // Fontconfig's configuration is needed only to find the file: it goes again when that is known.
    struct Fontconfig
    {
        explicit Fontconfig(const FontLibraries& f) : f_(f) { f_.init(); }
        ~Fontconfig() { f_.fini(); }
        Fontconfig(const Fontconfig&) = delete;
        Fontconfig& operator=(const Fontconfig&) = delete;
        const FontLibraries& f_;
    };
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
    const std::unique_ptr<FT_FaceRec_, decltype(doneFace)> owned(face, doneFace);
    const double scale = kUnitsPerEm / face->units_per_EM;
    std::vector<NumberGlyph> glyphs;
    for (const char c : std::string("/0123456789")) {
        const FT_UInt index = f.charIndex(face, static_cast<FT_ULong>(c));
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
        glyph.outline = Outline(f, scale).Take(face->glyph->outline);
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

} // namespace

const std::vector<NumberGlyph>& NumberGlyphs()
{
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
