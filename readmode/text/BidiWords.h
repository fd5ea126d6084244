// Text that holds right-to-left letters as HTML the converter lays out inside its box. The
// converter measures a line that mixes directions (Arabic with digits, Latin words or zero-width
// spaces) as if it were empty: it never wraps it and draws it from the box's edge outwards, its
// runs over each other. A line of whole words each in an element of its own is measured right, so
// every word becomes one; words of the other direction that stand together keep their order in an
// embedding of that direction, itself a block: the converter takes a word's block for a neutral
// object, which between two embeddings of one direction (in one line or across a line break) would
// take theirs, and a direction mark would reach the text layer as a zero-width space.
#pragma once

#include <functional>
#include <string>

namespace TealProxy::ReadMode {

// The markup of one word: its text (no blank, no line feed) escaped.
using WordMarkup = std::function<std::string(const std::string&)>;

// The text (in the default code page) with every word in a "zul-pdf-word" span written by word, the
// blanks between them kept and each line feed a "<br>"; rightToLeft is the paragraph's direction.
std::string bidiWordsHtml(const std::string& text, bool rightToLeft, const WordMarkup& word);

} // namespace TealProxy::ReadMode
