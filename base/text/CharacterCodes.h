// The characters of a text named by their code points, for a message that must say which
// characters it means where they may not show (a mark read in another code page, a combining
// accent, a character the user's font lacks).
#pragma once

#include <string>
#include <string_view>

namespace TextConversion {

// "U+FFFD", "U+00EF U+00BB U+00BF": the code points of a text of the default code page, in order,
// separated by blanks (at least four hexadecimal digits each); "" for an empty text.
std::string CharacterCodes(std::string_view text);

} // namespace TextConversion
