// A page's content stream with the marked words' own text (TextMarks): the body of every text
// object drawn in a mark's colour is put inside a marked-content sequence whose replacement text
// (/ActualText) is the word, and the colour is made black again. The sequence stays inside the text
// object, whose font a reader needs to place the text. A word the converter draws as several text
// objects (from several fonts, or broken over two lines) gets its text in the first and an empty
// replacement text in the others, so that the text layer holds it once.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace TealProxy::ReadMode {

// The content stream rewritten; texts[n - 1] is mark n's word; given: the marks whose text an
// earlier stream of the document holds (a word broken over two sheets), with this stream's added. A
// stream holding an inline image, or one without any mark, comes back unchanged.
std::string WithOwnTexts(std::string_view content, const std::vector<std::u16string>& texts,
                         std::set<std::size_t>& given);

} // namespace TealProxy::ReadMode
