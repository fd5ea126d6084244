// Where a word too long for its box may break on the print page. The converter shapes each stretch
// of text between two break opportunities apart from its neighbours: a break inside a cluster, a
// conjunct or between two joined letters draws a visible virama (Devanagari), a dotted circle
// (Bengali), a mark over the wrong letter or letters in their unjoined forms (Arabic), even on a
// line where the word is never broken. So a long word gets its breaks only between whole
// characters (ICU's grapheme clusters, a consonant joined by a virama to the next one kept with it)
// where no letter joins the next one and no joiner or non-joiner stands beside it. A zero-width joiner
// kept beside such a break cannot stand in: the converter draws nothing at all of a right-to-left run
// that ends or starts with one, and one that ends or starts with a non-joiner (a Persian word's parts,
// "های‌") it draws outside its box.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace TealProxy::ReadMode {

// The most characters of a word that stand together without a break opportunity.
inline constexpr std::size_t kLongestUnbrokenRun = 16;

// A word with more than kLongestUnbrokenRun characters between two places where the converter may
// break a line anyway: [start, end) in UTF-16 units, and the places inside it where it may break,
// in order, each piece between them as long as it can be up to kLongestUnbrokenRun characters.
struct LongWord
{
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<std::size_t> breaks;
};

// The long words of a text, in order. The places where the converter breaks a line are blanks, a
// hyphen (the print page breaks before it) and the breaks of the line-breaking rules next to a
// character beyond ASCII (between ideographs, between Thai words). A literal "&nbsp;" is one
// character.
std::vector<LongWord> longWords(const std::u16string& text);

} // namespace TealProxy::ReadMode
