// Start-up text settings of a process: the C locale and the default code page. Both are
// process-wide and not safe to change while other threads run, so the program entry calls
// InitProcessTextSettings once before it starts any thread.
#pragma once

namespace TextConversion {

// The environment variable that names the default code page (for example "windows-1252" to read
// message files written with it as they are). Engine processes inherit it from the front end, so
// both sides agree. Unset or empty means "UTF-8".
inline constexpr const char* CodePageVariable = "TEAL_CODEPAGE";

// The user's locale for everything but numbers, which always use '.'.
void InitProcessLocale();

// Sets the default code page from CodePageVariable. Throws std::runtime_error
// "Create CodePage Converter failed." when the variable names a code page ICU does not know.
void InitDefaultCodePageFromEnvironment();

// Both of the above.
void InitProcessTextSettings();

} // namespace TextConversion
