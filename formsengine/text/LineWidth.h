// How wide a line of message text is and where a long one may be cut, for the option that keeps
// lines to 69 columns. Widths are counted in characters (code points of the default code page),
// never in bytes, and a line is cut only between user-perceived characters (a letter with its
// marks, an emoji sequence, a flag), so no cut falls inside a character or splits one that the
// reader sees as one.
#pragma once

#include <cstddef>
#include <string_view>

namespace Forms::Engine {

// The characters of the text.
std::size_t LineWidth(std::string_view text);

// The characters after the text's last line break (the whole text when it has none).
std::size_t LastLineWidth(std::string_view text);

// The length in bytes of the longest beginning of the text that holds at most width characters
// and ends between two user-perceived characters; of those, the one ending after its last blank
// when there is one, so that a line wraps after a word. 0 when even the first user-perceived
// character is wider than width, unless wholeLine: then a character wider than a whole line is cut
// between its code points (never inside one), as a line cannot hold it.
std::size_t WrapCut(std::string_view text, std::size_t width, bool wholeLine);

} // namespace Forms::Engine
