// Text placed inside a quoted JS string literal of a page script.
#pragma once

#include <string>

namespace TealProxy::ReadMode {

// The text as the body of a single- or double-quoted JS string literal inside a <script> element:
// "\" "'" and '"' get a backslash, carriage return and line feed become "\r" and "\n", the line
// and paragraph separators U+2028/U+2029 become "\u2028"/"\u2029", and "</" becomes "<\/" so that
// no "</script>" can end the element early. Expects UTF-8.
std::string escapeJsString(const std::string& text);

} // namespace TealProxy::ReadMode
