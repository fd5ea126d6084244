// Splits definition files into lines of words and key=value attributes: blank-separated tokens,
// "..." strings with \" and \\ escapes, '#' comments outside strings.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Forms::Engine::Cat {

struct DefLine
{
    int number = 0;
    std::vector<std::string> words;
    std::map<std::string, std::string> attrs;

    bool Has(const std::string& key) const { return attrs.count(key) != 0; }
    std::string Attr(const std::string& key, const std::string& fallback = {}) const
    {
        auto it = attrs.find(key);
        return it == attrs.end() ? fallback : it->second;
    }
};

// Throws Exception(kDataError) naming the file and line on a malformed line.
std::vector<DefLine> LexDefinitions(std::string_view text, const std::string& fileName);

// Quotes a text for writing into a definition file.
std::string QuoteDef(const std::string& text);

} // namespace Forms::Engine::Cat
