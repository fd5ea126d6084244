// The program's own English texts for its application error codes (50000..50032). An error-text
// file installed with the browser pages may give other texts; where it gives none, an error still
// says what went wrong instead of the bare "Unexpected error" line.
#pragma once

#include <string>

namespace TealProxy {

// The built-in text of an application error code the program raises; nullptr for any other code.
const char* BuiltInErrorText(int code);

// The text the answer of an error with this code carries: the error-text file's when it has one,
// else the built-in one. False with text unchanged when neither has a text for the code.
bool ErrorTextOfCode(int code, std::string& text);

} // namespace TealProxy
