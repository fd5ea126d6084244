// Lengths and cuts of model texts counted in characters (code points) of the system's default
// code page, whatever that code page is; never in bytes.
#pragma once

#include <cstddef>
#include <string>

namespace TealProxy::ReadMode {

// The number of characters in the text.
std::size_t codePointCount(const std::string& text);

// The first count characters of the text; all of it when it has no more.
std::string firstCodePoints(const std::string& text, std::size_t count);

} // namespace TealProxy::ReadMode
