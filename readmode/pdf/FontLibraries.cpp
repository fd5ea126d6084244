/*
 * Loads fontconfig and FreeType at run time, once per process behind a lock, and resolves each
 * function the font code calls into the pointers of one FontLibraries. OutlinePath hands a glyph
 * outline to FreeType's decomposer with Outline's four static callbacks. As FreeType walks the
 * contours, these append PDF path operators to a string, scaling each point and turning quadratic
 * segments into cubic ones. Take then closes and fills the path.
 */
#include "readmode/pdf/FontLibraries.h"

#include "readmode/pdf/PdfNumber.h"

#include <memory>
#include <mutex>
#include <stdexcept>

namespace TealProxy::ReadMode {
namespace {

// The library names are fixed at build time. A library or function that cannot be found ends the
// load by exception, and the half-filled f is dropped with it.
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
    Platform::RequireLibraryFunction(f.freetype, "FT_New_Memory_Face", f.newMemoryFace);
    Platform::RequireLibraryFunction(f.freetype, "FT_Done_Face", f.doneFace);
    Platform::RequireLibraryFunction(f.freetype, "FT_Get_Char_Index", f.charIndex);
    Platform::RequireLibraryFunction(f.freetype, "FT_Load_Glyph", f.loadGlyph);
    Platform::RequireLibraryFunction(f.freetype, "FT_Outline_Get_CBox", f.outlineBox);
    Platform::RequireLibraryFunction(f.freetype, "FT_Outline_Decompose", f.outlineDecompose);
    return f;
}

class Outline
{
public:
    Outline(const FontLibraries& f, double scale) : f_(f), scale_(scale) {}

    std::string Take(const FT_Outline& outline)
    {
        // Zero-initialised, so shift and delta are 0 and FreeType passes the points in the
        // outline's own units, which Point scales.
        FT_Outline_Funcs functions{};
        functions.move_to = &Outline::MoveTo;
        functions.line_to = &Outline::LineTo;
        functions.conic_to = &Outline::ConicTo;
        functions.cubic_to = &Outline::CubicTo;
        // Every callback returns 0, so a nonzero result is FreeType's own refusal to walk the
        // outline.
        if (f_.outlineDecompose(const_cast<FT_Outline*>(&outline), &functions, this) != 0) {
            throw std::runtime_error("a glyph's outline cannot be read");
        }
        // Each contour but the last was closed by the next moveto. "h f" closes the last one and
        // fills all of them as one path by the nonzero winding rule. An outline with no contours
        // gives an empty string, not a bare fill.
        if (!path_.empty()) {
            path_ += "h f";
        }
        return path_;
    }

private:
    std::string Point(double x, double y) const
    {
        return PdfNumber(x * scale_, 1) + " " + PdfNumber(y * scale_, 1) + " ";
    }
    // A new contour first closes the previous one with h. x_ and y_ track the current point, which
    // ConicTo needs as the start of its curve.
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
    // A quadratic from P0 through Q to P2 equals the cubic with controls P0 + 2/3(Q - P0) and P2 +
    // 2/3(Q - P2). Example: P0 (0,0), Q (30,60) and P2 (90,0) give the controls (20,40) and
    // (50,40).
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

    // An Outline lives only inside one OutlinePath call, so the caller's libraries outlast this
    // reference.
    const FontLibraries& f_;
    double scale_;
    double x_ = 0;
    double y_ = 0;
    std::string path_;
};

} // namespace

// The unique_ptr is set only after a load that returned, so a load that throws leaves it empty and
// the next call tries again. The lock keeps concurrent first calls from loading twice. The object
// is never reset, so the reference returned stays valid for the life of the process.
const FontLibraries& LoadedFontLibraries()
{
    static std::mutex lock;
    static std::unique_ptr<FontLibraries> loaded;
    const std::lock_guard<std::mutex> guard(lock);
    if (!loaded) {
        loaded = std::make_unique<FontLibraries>(LoadFontLibraries()); // a failed load throws; tried again
    }
    return *loaded;
}

// A fresh Outline for each call, so no path text or current point carries over from one glyph to
// the next.
std::string OutlinePath(const FontLibraries& f, const FT_Outline& outline, double scale)
{
    return Outline(f, scale).Take(outline);
}

} // namespace TealProxy::ReadMode
