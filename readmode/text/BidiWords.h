// Text that holds right-to-left letters as HTML the converter lays out inside its box. The
// converter measures a line that mixes directions (Arabic with digits, Latin words or zero-width
// spaces) as if it were empty: it never wraps it and draws it from the box's edge outwards, its
// runs over each other. A line of whole words each in an element of its own is measured right, so
// every word becomes one; words of the other direction that stand together keep their order in an
// embedding of that direction, itself a block: the converter takes a word's block for a neutral
// object, which between two embeddings of one direction (in one line or across a line break) would
// take theirs, and a direction mark would reach the text layer as a zero-width space.
#pragma once

#include <concepts>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace TealProxy::ReadMode {

// The markup of one word: its text (no blank, no line feed) escaped; any function of a text to its
// HTML is one. A markup may also say how a word written in pieces of their own that reads as one (the
// right-to-left letters joined by a hyphen or a quotation mark, "شمال-شرق", "צה\"ל") is written
// around its pieces: word(text, pieces), where pieces() writes each piece's text by the markup.
struct WordMarkup
{
    using Pieces = std::function<std::string()>;

    std::function<std::string(const std::string&)> text;
    std::function<std::string(const std::string&, const Pieces&)> word;

    template <class Markup>
    requires(!std::same_as<std::remove_cvref_t<Markup>, WordMarkup> &&
             std::is_invocable_r_v<std::string, Markup&, const std::string&>) WordMarkup(Markup markup)
        : text(std::move(markup)) // NOLINT(google-explicit-constructor): any markup is one
    {
    }

    std::string operator()(const std::string& value) const { return text(value); }
    // The word written around its pieces: by word where the markup has one, else the pieces alone.
    std::string operator()(const std::string& whole, const Pieces& pieces) const
    {
        return word ? word(whole, pieces) : pieces();
    }
};

// The text (in the default code page) with every word in a "zul-pdf-word" span written by word, the
// blanks between them kept and each line feed a "<br>"; rightToLeft is the paragraph's direction.
std::string bidiWordsHtml(const std::string& text, bool rightToLeft, const WordMarkup& word);

} // namespace TealProxy::ReadMode
