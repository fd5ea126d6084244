// Where the character stands that made the parser refuse a JSON string (a lone surrogate escape,
// bytes that are no UTF-8, a control character not escaped), so the refusal can name its place in
// the argument's text as the character rule does.
#pragma once

#include "base/text/TextDecoding.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace JsonUtil {

// text: the whole JSON text; stopped: how many bytes of it the parser had read when it refused the
// string it was in. The place counts the string's decoded text (escapes read, a surrogate pair one
// character) up to the first thing no JSON text holds, by the line and character rule of every
// text (TextConversion::RefusedAt).
TextConversion::RefusedCharacter RefusedInString(std::string_view text, std::size_t stopped,
                                                 std::string what);

} // namespace JsonUtil
