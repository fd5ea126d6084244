// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks) for binary message bodies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace TealProxy {

std::string Base64Encode(const unsigned char* bytes, std::size_t length);
// The same text; the name the document output uses.
// Nothing in the program calls it yet.
std::string Base64EncodeBuffer(const unsigned char* bytes, std::size_t length);
// The decoded bytes, or "" for a text whose length is 0 or not a multiple of 4, or that holds a
// character outside the alphabet anywhere but as one or two "=" at its end.
std::string Base64Decode(std::string_view text);

} // namespace TealProxy
