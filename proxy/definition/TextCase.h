// Case changes and case-insensitive comparison of texts held in the system's default code page,
// done per character (code point), so that multi-byte characters are never split.
#pragma once

#include <string>

namespace TealProxy {

// Lowers every letter that follows a letter; the first letter of each word keeps its case.
std::string LowerAfterFirstLetter(const std::string& text);
std::string LowerText(const std::string& text);
std::string UpperText(const std::string& text);
bool EqualsIgnoreCase(const std::string& a, const std::string& b);

// Section-name captions: LowerAfterFirstLetter when "Editor/Options/ConvertCaptions" is on (the
// default), else unchanged.
void CapitaliseCaption(std::string& text);

} // namespace TealProxy
