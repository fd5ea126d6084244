// Percent-encoding of a UTF-8 file name for the "filename*=UTF-8''" form of Content-Disposition.
#pragma once

#include <string>
#include <string_view>

namespace TextConversion {

// Every byte >= 0x80 and each of ' ', '!', '#', '%', '*', '+', '?' becomes '%' and two lower-case
// hexadecimal digits; all other bytes are copied.
std::string percentEncode(std::string_view text);

} // namespace TextConversion
