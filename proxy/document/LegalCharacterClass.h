// The legal characters of a field written as one regular-expression character class for the
// browser's input check.
#pragma once

#include <string>

namespace TealProxy {

// The characters (UTF-8) sorted by code point as "[...]": runs of three or more consecutive codes
// as "first-last", '-', '\', ']' and '^' escaped with '\'. ignoreCase is set when no character
// differs from its upper-case form. "" (and ignoreCase false) for no characters.
std::string LegalCharacterClass(const std::string& characters, bool& ignoreCase);

} // namespace TealProxy
