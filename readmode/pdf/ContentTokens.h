// The tokens of a page's content stream, one at a time: operands (numbers, names, strings, arrays'
// and dictionaries' brackets) and operators, as the rewrites of the converter's streams read them.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace TealProxy::ReadMode {

struct Token
{
    std::size_t begin;
    std::size_t end;
    bool number;
};

class Lexer
{
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    // The next token; nullopt at the end.
    std::optional<Token> Next();
    // The next operator, with the tokens since the one before it in operands; nullopt at the end,
    // operands then holding the tokens that no operator follows.
    std::optional<Token> NextOperator(std::vector<Token>& operands);

    static bool IsOperator(std::string_view word);

private:
    void SkipSpace();
    void SkipString();

    std::string_view text_;
    std::size_t at_ = 0;
};

// A number token's value; nullopt for anything else.
std::optional<double> Number(std::string_view word);

// The values of the operands of text that are numbers, in order (the others left out).
std::vector<double> Numbers(std::string_view text, const std::vector<Token>& operands);

} // namespace TealProxy::ReadMode
