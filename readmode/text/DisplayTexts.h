// The display texts read mode and print use (header captions, emission-control unit categories
// and equipment): the error-text file's text where it has the key, else the built-in English one,
// so that a message reads right without the browser's language files.
#pragma once

#include <string>

namespace TealProxy::ReadMode {

// The text of the key: the error-text table's, else the built-in English text, else "".
std::string DisplayText(const std::string& key);

// The built-in English text of the key, or null when there is none.
const char* BuiltInText(const std::string& key);

} // namespace TealProxy::ReadMode
