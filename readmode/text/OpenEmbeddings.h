// Direction controls left open at the end of a text. A line of a message is a paragraph: an
// embedding or override (U+202A LRE, U+202B RLE, U+202D LRO, U+202E RLO) that no pop (U+202C PDF)
// closes before the line ends would, on the sheet, go on over everything after it (an unclosed
// right-to-left override prints the rest of the value mirrored), so it is left out there and the
// value reads as its characters stand. Closed embeddings, isolates and marks are kept.
#pragma once

#include <string>

namespace TealProxy::ReadMode {

// The text (default code page) without the embeddings and overrides that are still open where
// their line ends; a text without any comes back as it is.
std::string withoutOpenEmbeddings(const std::string& text);

} // namespace TealProxy::ReadMode
