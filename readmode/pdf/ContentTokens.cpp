/*
 * Splits a PDF content stream into tokens held as byte offsets into the text, never copies. Next
 * reads one token's span and flags whether it begins like a number. NextOperator gathers tokens as
 * operands until one counts as an operator. Number and Numbers turn number tokens into values.
 * Strings, hex strings, dictionary brackets and comments are stepped over whole, so their insides
 * never read as operators; the Lexer keeps only its position, reading each token once in stream
 * order.
 */
#include "readmode/pdf/ContentTokens.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace TealProxy::ReadMode {

namespace {

bool IsWhite(char c)
{
    // NUL is counted as white space along with the usual space and line characters, as PDF's
    // white-space set includes it.
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

} // namespace

std::optional<Token> Lexer::Next()
{
    SkipSpace();
    if (at_ >= text_.size()) {
        return std::nullopt;
    }
    const std::size_t begin = at_;
    const char c = text_[at_];
    if (c == '(') {
        SkipString();
    } else if (c == '<' || c == '>') {
        // A doubled "<<" or ">>" is a two-byte dictionary bracket; a lone "<" opens a hex string
        // that runs to the next ">", or to the end when there is none.
        const bool doubled = at_ + 1 < text_.size() && text_[at_ + 1] == c;
        if (doubled) {
            at_ += 2;
        } else if (c == '<') {
            const std::size_t close = text_.find('>', at_);
            at_ = close == std::string_view::npos ? text_.size() : close + 1;
        } else {
            ++at_;
        }
    } else if (c == '[' || c == ']' || c == '{' || c == '}') {
        ++at_;
    } else {
        // Names and operators run until white space or a delimiter; "/F1 12 Tf" gives the tokens
        // "/F1", "12" and "Tf".
        ++at_; // a name's slash, or the first regular character
        while (at_ < text_.size() && !IsWhite(text_[at_]) && !IsDelimiter(text_[at_])) {
            ++at_;
        }
    }
    const std::string_view word = text_.substr(begin, at_ - begin);
    // Only the first character decides the flag, so a lone "-" or "." is flagged too; Number later
    // refuses such a token.
    const bool number = !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) != 0 ||
                                          word[0] == '-' || word[0] == '+' || word[0] == '.');
    return Token{begin, at_, number};
}

std::optional<Token> Lexer::NextOperator(std::vector<Token>& operands)
{
    operands.clear();
    while (const std::optional<Token> token = Next()) {
        if (IsOperator(text_.substr(token->begin, token->end - token->begin))) {
            return token;
        }
        operands.push_back(*token);
    }
    return std::nullopt;
}

bool Lexer::IsOperator(std::string_view word)
{
    // word is never empty here, since every branch of Next advances at least one byte before the
    // token is cut.
    const char c = word.front();
    // Whatever does not begin like a number, a delimiter or a closing bracket is an operator, so
    // names, strings and brackets stay operands while "Tj", "BT" or "'" end them.
    return !(std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '+' || c == '.' ||
             IsDelimiter(c) || c == ']' || c == '>');
}

void Lexer::SkipSpace()
{
    while (at_ < text_.size()) {
        if (IsWhite(text_[at_])) {
            ++at_;
        } else if (text_[at_] == '%') {
            // A comment runs to the line end; that line end is then skipped as white space on the
            // next pass.
            while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') {
                ++at_;
            }
        } else {
            return;
        }
    }
}

void Lexer::SkipString()
{
    int depth = 0;
    for (; at_ < text_.size(); ++at_) {
        const char c = text_[at_];
        if (c == '\\') {
            // A backslash skips the escaped byte, so an escaped parenthesis leaves the depth
            // alone; nested parentheses balance, and an unclosed string runs to the end of the
            // text.
            ++at_;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            ++at_;
            return;
        }
    }
}

std::optional<double> Number(std::string_view word)
{
    // A PDF number: a sign, digits with at most one point among them, nothing else (no exponent).
    const bool negative = !word.empty() && word.front() == '-';
    if (!word.empty() && (negative || word.front() == '+')) {
        // The sign is taken off here because from_chars does not accept a leading plus; it is put
        // back on the result.
        word.remove_prefix(1);
    }
    const bool digits = std::any_of(word.begin(), word.end(),
                                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
    const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.';
    });
    if (!digits || !plain || std::count(word.begin(), word.end(), '.') > 1) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::vector<double> Numbers(std::string_view text, const std::vector<Token>& operands)
{
    std::vector<double> values;
    for (const Token& operand : operands) {
        // Operands not flagged as numbers, or that fail to parse, are dropped, so callers compare
        // the count with operands.size() to know every operand was a number.
        const std::optional<double> value =
            operand.number ? Number(text.substr(operand.begin, operand.end - operand.begin)) : std::nullopt;
        if (value) {
            values.push_back(*value);
        }
    }
    return values;
}

} // namespace TealProxy::ReadMode
