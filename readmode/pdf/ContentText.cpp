#include "readmode/pdf/ContentText.h"

#include "readmode/text/TextMarks.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

namespace TealProxy::ReadMode {

namespace {

bool IsWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

struct Token
{
    std::size_t begin;
    std::size_t end;
    bool number;
};

// The tokens of a content stream, one at a time: operands (numbers, names, strings, arrays' brackets,
// dictionaries' brackets) and operators.
class Lexer
{
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    // The next token; nullopt at the end.
    std::optional<Token> Next()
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
            ++at_; // a name's slash, or the first regular character
            while (at_ < text_.size() && !IsWhite(text_[at_]) && !IsDelimiter(text_[at_])) {
                ++at_;
            }
        }
        const std::string_view word = text_.substr(begin, at_ - begin);
        const bool number = !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) != 0 ||
                                              word[0] == '-' || word[0] == '+' || word[0] == '.');
        return Token{begin, at_, number};
    }

    static bool IsOperator(std::string_view word)
    {
        const char c = word.front();
        return !(std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '+' || c == '.' ||
                 IsDelimiter(c) || c == ']' || c == '>');
    }

private:
    void SkipSpace()
    {
        while (at_ < text_.size()) {
            if (IsWhite(text_[at_])) {
                ++at_;
            } else if (text_[at_] == '%') {
                while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') {
                    ++at_;
                }
            } else {
                return;
            }
        }
    }

    void SkipString()
    {
        int depth = 0;
        for (; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (c == '\\') {
                ++at_;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                ++at_;
                return;
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

std::optional<double> Number(std::string_view word)
{
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size() ? std::optional<double>(value)
                                                                    : std::nullopt;
}

// The mark of three colour components 0 to 1, 0 for none.
std::size_t MarkOf(const std::vector<double>& rgb)
{
    constexpr double kSteps = 255;
    std::vector<unsigned> components;
    for (const double value : rgb) {
        const double step = std::round(value * kSteps);
        if (step < 0 || step > kSteps || std::abs(value * kSteps - step) > 0.01) {
            return 0;
        }
        components.push_back(static_cast<unsigned>(step));
    }
    return MarkOfColour(components[0], components[1], components[2]);
}

// A BT ... ET text object: where its body begins and ends (after BT, before ET) and the mark its
// glyphs are shown in (0: none, or several).
struct TextObject
{
    std::size_t begin;
    std::size_t end = 0;
    std::size_t mark = 0;
    bool shown = false;
};

struct Edit
{
    std::size_t begin;
    std::size_t end;
    std::string text;
    int order; // among edits at one place: a sequence's end before the next one's start
};

std::string ActualText(const std::u16string& text)
{
    std::string out = "/Span <</ActualText <FEFF";
    for (const char16_t unit : text) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(unit));
        out += hex;
    }
    return out + ">>> BDC\n";
}

} // namespace

std::string WithOwnTexts(std::string_view content, const std::vector<std::u16string>& texts,
                         std::set<std::size_t>& given)
{
    std::vector<std::size_t> fill{0}; // the fill colour's mark per graphics state
    std::vector<TextObject> objects;
    std::optional<TextObject> current;
    std::vector<Edit> edits;
    std::vector<Token> operands;
    Lexer lexer(content);
    while (const std::optional<Token> token = lexer.Next()) {
        const std::string_view word = content.substr(token->begin, token->end - token->begin);
        if (!Lexer::IsOperator(word)) {
            operands.push_back(*token);
            continue;
        }
        if (word == "BI") {
            return std::string(content); // inline image data is not read
        }
        if (word == "q") {
            fill.push_back(fill.back());
        } else if (word == "Q" && fill.size() > 1) {
            fill.pop_back();
        } else if (word == "BT") {
            current = TextObject{token->end};
        } else if (word == "ET" && current) {
            current->end = token->begin;
            objects.push_back(*current);
            current.reset();
        } else if (word == "Tj" || word == "TJ" || word == "'" || word == "\"") {
            if (current) {
                current->mark = !current->shown || current->mark == fill.back() ? fill.back() : 0;
                current->shown = true;
            }
        } else if (word == "sc" || word == "scn" || word == "rg" || word == "SC" || word == "SCN" ||
                   word == "RG") {
            std::vector<double> rgb;
            for (const Token& operand : operands) {
                const std::optional<double> value =
                    operand.number ? Number(content.substr(operand.begin, operand.end - operand.begin))
                                   : std::nullopt;
                if (value) {
                    rgb.push_back(*value);
                }
            }
            const std::size_t mark = operands.size() == 3 && rgb.size() == 3 ? MarkOf(rgb) : 0;
            if (mark != 0) {
                edits.push_back({operands.front().begin, operands.back().end, "0 0 0", 1});
            }
            if (std::islower(static_cast<unsigned char>(word[0])) != 0) {
                fill.back() = mark;
            }
        } else if (word == "g" || word == "k" || word == "cs") {
            fill.back() = 0;
        }
        operands.clear();
    }
    if (edits.empty()) {
        return std::string(content);
    }
    // The sequence lies inside the text object, where the text state (the font) that a reader
    // needs to place the replacement text is set. A word's objects after the first get an empty one.
    for (const TextObject& object : objects) {
        if (object.mark == 0 || object.mark > texts.size()) {
            continue;
        }
        const bool first = given.insert(object.mark).second;
        edits.push_back(
            {object.begin, object.begin, "\n" + ActualText(first ? texts[object.mark - 1] : u""), 2});
        edits.push_back({object.end, object.end, "EMC\n", 0});
    }
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.order < b.order;
    });
    std::string out;
    out.reserve(content.size() + edits.size() * 32);
    std::size_t at = 0;
    for (const Edit& edit : edits) {
        out.append(content.substr(at, edit.begin - at));
        out += edit.text;
        at = edit.end;
    }
    out.append(content.substr(at));
    return out;
}

} // namespace TealProxy::ReadMode
