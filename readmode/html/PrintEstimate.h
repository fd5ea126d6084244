// What a text takes on the printed sheet, estimated from its characters, for splitting long tables
// into pieces the converter keeps whole on one sheet (each with its heading row). In CSS pixels.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace TealProxy::ReadMode {

// The body's width on the sheet, and what a character and a line of cell text and a row's padding
// take there.
inline constexpr std::size_t kBodyWidth = 928;
inline constexpr std::size_t kCharacterWidth = 7;
inline constexpr std::size_t kLineHeight = 14;
inline constexpr std::size_t kRowPadding = 10;
// The rows of one printed piece of a table: about a third of a sheet's body (about 1,250), so that
// three pieces with their heading rows fill a sheet and a piece that does not fit below the sheet's
// earlier content leaves little of it empty.
inline constexpr std::size_t kPieceHeight = 330;

// The lines a text takes in a column of perLine characters.
std::size_t Lines(const std::string& text, std::size_t perLine);

// The longest line of a text, in characters.
std::size_t LongestLine(const std::string& text);

// The characters a line holds in each column, for columns sharing the body's width by the shares.
std::vector<std::size_t> CharactersPerLine(const std::vector<std::size_t>& shares);

// The first row of each piece for rows of the given heights: a piece ends before the row that would
// take it beyond kPieceHeight, but only before a row that may begin one (breakable[r]); before any
// row that would take it beyond three times that (the rows of one set taller than a sheet).
std::vector<std::size_t> PieceStarts(const std::vector<std::size_t>& heights,
                                     const std::vector<bool>& breakable);

} // namespace TealProxy::ReadMode
