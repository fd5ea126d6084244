#include "readmode/pdf/NumberFont.h"

#include "base/log/ProgramLog.h"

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

struct PatternCloser
{
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternCloser>;

struct LibraryCloser
{
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser
{
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// The file of the system's Roboto Bold, as fontconfig finds it.
std::string FontFile()
{
    const Pattern wanted(FcPatternCreate());
    FcPatternAddString(wanted.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
    FcPatternAddInteger(wanted.get(), FC_WEIGHT, FC_WEIGHT_BOLD);
    FcPatternAddInteger(wanted.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, wanted.get(), FcMatchPattern);
    FcDefaultSubstitute(wanted.get());
    FcResult result = FcResultNoMatch;
    const Pattern found(FcFontMatch(nullptr, wanted.get(), &result));
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    int weight = 0;
    if (!found || FcPatternGetString(found.get(), FC_FAMILY, 0, &family) != FcResultMatch ||
        std::string(reinterpret_cast<const char*>(family)) != kFamily ||
        FcPatternGetInteger(found.get(), FC_WEIGHT, 0, &weight) != FcResultMatch ||
        weight != FC_WEIGHT_BOLD || FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch) {
        throw std::runtime_error("the system has no Roboto Bold");
    }
    return reinterpret_cast<const char*>(file);
}

// The outline's contours as PDF path operators; quadratic curves become the cubic ones they equal.
class Outline
{
public:
    explicit Outline(double scale) : scale_(scale) {}

    std::string Take(const FT_Outline& outline)
    {
        FT_Outline_Funcs functions{};
        functions.move_to = &Outline::MoveTo;
        functions.line_to = &Outline::LineTo;
        functions.conic_to = &Outline::ConicTo;
        functions.cubic_to = &Outline::CubicTo;
        if (FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &functions, this) != 0) {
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

    double scale_;
    double x_ = 0;
    double y_ = 0;
    std::string path_;
};

std::vector<NumberGlyph> Load()
{
    // Fontconfig's configuration is needed only to find the file: it goes again when that is known.
    struct Fontconfig
    {
        Fontconfig() { FcInit(); }
        ~Fontconfig() { FcFini(); }
        Fontconfig(const Fontconfig&) = delete;
        Fontconfig& operator=(const Fontconfig&) = delete;
    };
    const std::string file = [] {
        const Fontconfig fontconfig;
        return FontFile();
    }();
    FT_Library raw = nullptr;
    if (FT_Init_FreeType(&raw) != 0) {
        throw std::runtime_error("the font library cannot be started");
    }
    const std::unique_ptr<FT_LibraryRec_, LibraryCloser> library(raw);
    FT_Face face = nullptr;
    if (FT_New_Face(library.get(), file.c_str(), 0, &face) != 0) {
        throw std::runtime_error(file + " cannot be read");
    }
    const std::unique_ptr<FT_FaceRec_, FaceCloser> owned(face);
    const double scale = kUnitsPerEm / face->units_per_EM;
    std::vector<NumberGlyph> glyphs;
    for (const char c : std::string("/0123456789")) {
        const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            throw std::runtime_error(file + " has no glyph for \"" + std::string(1, c) + "\"");
        }
        FT_BBox box{};
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        NumberGlyph glyph;
        glyph.character = c;
        glyph.advance = static_cast<double>(face->glyph->metrics.horiAdvance) * scale;
        glyph.box = {static_cast<double>(box.xMin) * scale, static_cast<double>(box.yMin) * scale,
                     static_cast<double>(box.xMax) * scale, static_cast<double>(box.yMax) * scale};
        glyph.outline = Outline(scale).Take(face->glyph->outline);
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
