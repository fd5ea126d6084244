// A page's content stream with the marked words' own text (TextMarks): every text object drawn in
// a mark's colour gets its ink again (the colour of its box), and the word it draws reads as the message
// holds it. The objects that draw one word on one line, with nothing painted between them, become one that
// shows the word's glyphs from its leftmost on the baseline to its rightmost there (WordGlyphs), each glyph
// under a code of its own whose to-Unicode text is its share of the word (TextLayer chooses the codes); or,
// for a word that reads right to left (whose text a reader puts in reading order itself), inside a
// marked-content sequence whose replacement text (/ActualText) is the word. The sequence stays inside the
// text object, whose font a reader needs to place the text; a word drawn as several objects (broken over two
// lines) gets its text in the first and an empty replacement text in the others, so that the text layer holds
// it once.
#pragma once

#include "readmode/pdf/WordGlyphs.h"
#include "readmode/text/TextMarks.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace TealProxy::ReadMode {

// The marked words of one content stream, read once; the stream rewritten once it is known how
// each word is to read.
class MarkedContent
{
public:
    // One marked word on one line: its mark (1 to marks) and its glyphs (as the objects show them;
    // none when an object is written otherwise than the converter writes a word, whose glyphs are
    // then kept as they are), and the order the rewrite shows them in.
    struct Word
    {
        std::size_t mark;
        std::optional<WordGlyphs> glyphs;
        std::vector<std::size_t> order;
    };

    // What the rewrite does with a word: its glyphs' shows (one per glyph, empty: as they are) and
    // the order to show them in (empty: the word's), and its replacement text (nullopt: none).
    struct Reading
    {
        std::vector<ShownGlyph> shown;
        std::vector<std::size_t> order;
        std::optional<std::u16string> replacement;
    };

    // The stream (kept by reference: it must outlive this) and the page's marked words (mark n's at
    // n - 1); a stream holding an inline image is left alone (its data is not read).
    MarkedContent(std::string_view content, const std::vector<OwnText>& texts);

    const std::vector<Word>& Words() const { return words_; }

    // The stream with the marks' colours their inks and each word (readings[k] for Words()[k]) shown as
    // it says; a stream without marks comes back unchanged.
    std::string Rewritten(const std::vector<Reading>& readings) const;

private:
    struct Edit
    {
        std::size_t begin;
        std::size_t end;
        std::string text;
        int order; // among edits at one place: a sequence's end before the next one's start
    };
    // Where a word's objects lie: the first one's body, and the bodies of the others.
    struct Place
    {
        std::size_t begin;
        std::size_t end;
        std::vector<std::pair<std::size_t, std::size_t>> others;
    };

    std::string_view content_;
    std::vector<Edit> colours_;
    std::vector<Word> words_;
    std::vector<Place> places_;
};

// The content stream rewritten with each marked word's replacement text and no change of its
// glyphs' codes; texts[n - 1] is mark n's word; given: the marks whose text an earlier stream of the
// document holds (a word broken over two sheets), with this stream's added. A stream holding an
// inline image, or one without any mark, comes back unchanged.
std::string WithOwnTexts(std::string_view content, const std::vector<OwnText>& texts,
                         std::set<std::size_t>& given);

} // namespace TealProxy::ReadMode
