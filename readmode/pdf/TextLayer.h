// The PDF's text layer in the message's own characters. The converter's PDF writer names each glyph
// of a font by the lowest code point the font maps to it; the CJK fonts map the Kangxi and CJK
// radicals to the glyphs of the ideographs they look like, so that "文" is read back as the radical
// "⽂" (U+2F42). The fonts' to-Unicode maps are rewritten to name the ideographs instead.
#pragma once

#include "readmode/text/TextMarks.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace TealProxy::ReadMode {

class PdfLibrary;

// The to-Unicode map (a CMap program's text) with every radical that stands for an ideograph
// replaced by that ideograph; any other text comes back unchanged.
std::string WithIdeographs(std::string_view cmap);

// Rewrites the to-Unicode maps of every font on the PDF's pages with WithIdeographs and, when there
// are marked words (ownTexts, mark n's at n - 1), gives their glyphs their texts (GlyphTexts), in
// place. Throws PdfToolError with the library's text when the file cannot be read or written.
void UseOwnCharacters(const PdfLibrary& library, const std::filesystem::path& pdf,
                      const std::vector<OwnText>& ownTexts = {});

} // namespace TealProxy::ReadMode
