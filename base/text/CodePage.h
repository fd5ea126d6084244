// Conversions between the system's default code page, UTF-8 and UTF-16, over ICU.
// Texts inside the system are held in the default code page; the browser and some files use UTF-8
// or UTF-16. Every conversion is safe to call from any thread (each thread has its own converters).
#pragma once

#include <string>
#include <string_view>

namespace TextConversion {

// Makes the named code page the system's default for the whole process ("UTF-8" until then; the
// process locale plays no part). Call it at start-up, before threads convert text: a thread in the
// middle of a conversion would finish it with the old code page.
// Throws std::runtime_error "Create CodePage Converter failed." when ICU does not know the name.
void SetDefaultCodePage(const std::string& name);

// Default code page (or the named code page, when one is given) to UTF-8.
// Characters invalid in the source are substituted; the result ends at its first NUL.
// Throws std::runtime_error "Conversion to unicode failed." or "UnicodeToCP: Extract to codepage failed.".
std::string CodePageToUtf8(std::string_view text, std::string_view codePage = {});
// CodePageToUtf8 of the default code page for a text handed over: when the conversion would
// change nothing (a UTF-8 code page and clean UTF-8 without NUL), the text itself comes back,
// which spares a large text its copy.
std::string MoveCodePageToUtf8(std::string text);

// UTF-8 to the default code page; characters the code page cannot hold are substituted.
std::string Utf8ToCodePage(std::string_view utf8);

// Default code page to UTF-16. Throws "Extracting string from unicode failed." on an ICU failure.
std::u16string CodePageToWide(std::string_view text);

// UTF-16 (read up to its first zero unit) to the default code page.
std::string WideToCodePage(std::u16string_view wide);

} // namespace TextConversion
