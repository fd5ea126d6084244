// Whether any installed font has a glyph for a character. The converter draws nothing at all for a
// character that no font has and that belongs to a script it finds no font for (the ideographs past
// the first plane that the CJK fonts lack), so the print page writes a stand-in there. Safe to call
// from any thread: the fonts' characters are read once per process.
#pragma once

namespace TealProxy::ReadMode {

// True when a font fontconfig lists has the character; also when fontconfig cannot be read, so that
// the page keeps the message's character.
bool anyFontHas(char32_t c);

} // namespace TealProxy::ReadMode
