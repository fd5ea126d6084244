// Whether any installed font has a glyph for a character. The converter draws nothing at all for a
// character that no font has and that belongs to a script it finds no font for (the ideographs past
// the first plane that the CJK fonts lack), so the print page writes a stand-in there. The font
// configuration library is loaded by name on the first question, never linked (an engine that
// prints nothing never loads it), and the fonts' characters are read once per process. Safe to call
// from any thread.
#pragma once

namespace TealProxy::ReadMode {

// True when a font fontconfig lists has the character; also when fontconfig cannot be loaded or
// read (the reason is logged once), so that the page keeps the message's character.
bool anyFontHas(char32_t c);

} // namespace TealProxy::ReadMode
