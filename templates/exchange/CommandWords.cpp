/*
 * Reads the line once, tracking the open quote character and whether a word has begun; a word ends
 * at an unquoted blank, tab, CR or LF, or at the end of the line, where an unclosed quote simply
 * ends.
 */
#include "templates/exchange/CommandWords.h"

namespace TealProxy::Exchange {

std::vector<std::string> SplitCommandLine(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside double quotes a backslash escapes only a following quote or backslash, so "a\b"
        // keeps its backslash.
        if (quote == '"' && c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
            word += line[++i];
        } else if (quote != 0 && c == quote) {
            quote = 0;
        } else if (quote != 0) {
            word += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            // Marking the word begun at the quote keeps an empty pair such as "" as one empty
            // word.
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return words;
}

} // namespace TealProxy::Exchange
