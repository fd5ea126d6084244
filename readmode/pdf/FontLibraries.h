// The font libraries (fontconfig and FreeType), loaded by name when a PDF first needs a glyph's
// outline and kept for the life of the process, never linked: FreeType brings the PNG library with
// it, and every engine start would pay for both though most sessions print nothing. With them, a
// glyph's outline as PDF path operators.
#pragma once

#include "platform/SharedLibrary.h"

#include <fontconfig/fontconfig.h>
#include <freetype/freetype.h>
#include <freetype/ftoutln.h>
#include <ft2build.h>
#include <string>

namespace TealProxy::ReadMode {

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
    decltype(&::FT_New_Memory_Face) newMemoryFace = nullptr;
    decltype(&::FT_Done_Face) doneFace = nullptr;
    decltype(&::FT_Get_Char_Index) charIndex = nullptr;
    decltype(&::FT_Load_Glyph) loadGlyph = nullptr;
    decltype(&::FT_Outline_Get_CBox) outlineBox = nullptr;
    decltype(&::FT_Outline_Decompose) outlineDecompose = nullptr;
};

// The libraries, loaded on the first call. Throws std::runtime_error when one of them or of their
// functions cannot be had (and tries again on the next call).
const FontLibraries& LoadedFontLibraries();

// The outline's contours as PDF path operators, filled ("h f" after the last), its points scaled by
// scale; quadratic curves become the cubic ones they equal. Empty for an outline without contours.
// Throws std::runtime_error when FreeType cannot walk it.
std::string OutlinePath(const FontLibraries& f, const FT_Outline& outline, double scale);

} // namespace TealProxy::ReadMode
