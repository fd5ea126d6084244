// Captions made from definition names: title case or capitals, per Unicode character (code point)
// of text in the system's default code page. Results are plain text, never HTML.
#pragma once

#include <string>

namespace TealProxy::ReadMode {

// Lower case, then each word (split at blank, ",", "/", "-") capitalised, except the small words
// ("of", "the", ...) inside the text and not followed by ","; words of consonants only ("hq")
// in capitals. Trimmed.
std::string toTitleCase(const std::string& text);

// Title case when convertCaptions is set, else capitals; a trailing "." is removed.
std::string convertCaption(const std::string& text, bool convertCaptions);

} // namespace TealProxy::ReadMode

namespace TealProxy::ReadMode {

// The text with its first character (code point) in upper case.
std::string upperFirst(const std::string& text);

} // namespace TealProxy::ReadMode
