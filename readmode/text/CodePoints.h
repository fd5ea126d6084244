// Lengths and cuts of model texts counted in characters (code points) of the system's default
// code page, whatever that code page is; never in bytes.
#pragma once

#include <cstddef>
#include <string>
#include <unicode/umachine.h>

namespace TealProxy::ReadMode {

// The number of characters in the text.
std::size_t codePointCount(const std::string& text);

// The first count characters of the text; all of it when it has no more.
std::string firstCodePoints(const std::string& text, std::size_t count);

// True for a character of a right-to-left script (Arabic, Hebrew, Syriac, Thaana, ...).
bool isRightToLeftCharacter(UChar32 c);

// True for a sign that joins the letters on both sides of it into one right-to-left word: a hyphen
// ("מגה-הרץ", "شمال-شرق") or a quotation mark written for a geresh or gershayim ("צה\"ל", "ג'ירפה").
bool joinsRightToLeftLetters(UChar32 c);

// True when the text holds a right-to-left letter (Arabic, Hebrew, Syriac, Thaana, ...).
bool hasRightToLeft(const std::string& text);
// True when the text's first letter of a strong direction is a right-to-left one.
bool startsRightToLeft(const std::string& text);

} // namespace TealProxy::ReadMode
