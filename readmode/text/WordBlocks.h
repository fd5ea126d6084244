// A long text written word by word in blocks that follow each other. The converter lays out the
// lines of one block in time that grows with the square of the word blocks in it (a free text of
// 400 KB in Arabic took it 20 to 50 s where the same size in English took 2 s, and 800 KB ran past
// the time limit), and in time that grows with the text when the words are spread over blocks of a
// bounded size.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace TealProxy::ReadMode {

// The most words one block holds.
inline constexpr std::size_t kMostWordsPerBlock = 400;

// The text (default code page) in parts of at most kMostWordsPerBlock words, where a line ends: cut
// at a line feed, else, in a line of more words, at a blank outside every embedding and isolate
// (after a sentence's end where one lies in the second half of the part), the line feed or blank
// left out. The whole text alone when it has no more words.
std::vector<std::string> wordBlocks(const std::string& text);

} // namespace TealProxy::ReadMode
