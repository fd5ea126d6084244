// Marks on the print page for the words whose glyphs the PDF's text layer would misname. The
// converter names each glyph in the text layer by one character its font maps to it: a conjunct or a
// vowel sign drawn before its consonant (Devanagari, Bengali, Tamil, Khmer, ...), a character past
// the first plane, an ideograph that shares its glyph with a radical, a combining mark (Arabic vowel
// signs and Hebrew points come back apart from their letters), a joiner (no glyph at all) and a
// right-to-left letter (an Arabic-script letter named by its glyph's presentation form, a Hebrew word
// drawn from its left end) come back wrong or not at all. Such a word is drawn in a colour of its own, all
// but black, that names it; after the conversion the text objects drawn in that colour get the word as their
// replacement text and their box's colour again (ContentText). One set of marks per print page.
#pragma once

#include "readmode/text/BidiWords.h"

#include <memory>
#include <string>
#include <unicode/uversion.h>
#include <vector>

U_NAMESPACE_BEGIN
class BreakIterator;
U_NAMESPACE_END

namespace TealProxy::ReadMode {

// The most words of one page that get a mark; later ones keep the converter's text.
inline constexpr std::size_t kMostTextMarks = (std::size_t{15} << 16) - 1;

// The colour a marked word's glyphs are drawn in once its text is given: the colour of the box it
// stands in (8-bit components), which the mark's colour stands for on the page.
struct Ink
{
    unsigned red = 0;
    unsigned green = 0;
    unsigned blue = 0;
    bool operator==(const Ink&) const = default;
};
// The print stylesheet's text on dark grey (the header band's, the diagram boxes' titles, the
// circuits' columns of the communications plan) and its section titles.
inline constexpr Ink kWhiteInk{0xFF, 0xFF, 0xFF};
inline constexpr Ink kTitleInk{0x32, 0x6E, 0x8F};

// A marked word's own text and its ink.
struct OwnText
{
    std::u16string text;
    Ink ink{};
    bool operator==(const OwnText&) const = default;
};

class TextMarks
{
public:
    TextMarks();
    ~TextMarks();
    TextMarks(const TextMarks&) = delete;
    TextMarks& operator=(const TextMarks&) = delete;

    // The text (default code page) written by markup, each stretch between two line-break
    // opportunities that holds such a character wrapped in a span of its mark's colour; a character
    // that no installed font has is drawn there as the replacement character U+FFFD. A stretch that
    // holds letters of both directions gets no mark for its right-to-left letters, combining marks and
    // joiners: no order of a replacement text would read back right.
    // ink: the colour the box draws its text in.
    std::string Marked(const std::string& text, const WordMarkup& markup, const Ink& ink = {});
    // One mark for a word written in pieces of their own that reads as one (right-to-left letters
    // joined by a hyphen or a quotation mark, "شمال-شرق", "צה\"ל"), around the pieces, which are
    // written unmarked; the pieces alone for a word that needs no mark.
    std::string MarkedWord(const std::string& text, const WordMarkup::Pieces& pieces, const Ink& ink = {});
    // markup with every text and word it writes marked, for a box that draws its text in ink.
    WordMarkup Marking(WordMarkup markup, const Ink& ink = {});

    // The replacement texts of the marks so far, the mark n's at n - 1, in UTF-16, with their inks;
    // the marks start again. Each is the stretch as the message holds it; readers reverse the text
    // of a right-to-left run themselves, so a stretch of right-to-left letters is given last
    // character first, led by a right-to-left mark when it ends in a combining mark or joiner.
    std::vector<OwnText> Take();

private:
    std::unique_ptr<icu::BreakIterator> breaks_;
    std::vector<OwnText> texts_;
    bool joining_ = false; // writing the pieces of a word marked as one
};

// Whether a replacement text (Take) is given last character first: a stretch of right-to-left
// letters.
bool GivenLastCharacterFirst(const std::u16string& text);
// A replacement text's characters in the order the message holds them (the right-to-left mark that
// may lead one given last character first left out).
std::u16string InReadingOrder(const std::u16string& text);

// The mark a colour of 8-bit components stands for, 0 for none.
std::size_t MarkOfColour(unsigned red, unsigned green, unsigned blue);

} // namespace TealProxy::ReadMode
