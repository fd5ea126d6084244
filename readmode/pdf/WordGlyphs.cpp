#include "readmode/pdf/WordGlyphs.h"

#include "readmode/pdf/ContentTokens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace TealProxy::ReadMode {

namespace {

// Positions closer than this (in text space units) are one.
constexpr double kSame = 0.001;

// Where most glyphs stand.
double Baseline(const std::vector<WordGlyph>& glyphs)
{
    const auto onLine = [&glyphs](double at) {
        return std::count_if(glyphs.begin(), glyphs.end(),
                             [at](const WordGlyph& g) { return std::abs(g.y - at) < kSame; });
    };
    return std::max_element(
               glyphs.begin(), glyphs.end(),
               [&onLine](const WordGlyph& a, const WordGlyph& b) { return onLine(a.y) < onLine(b.y); })
        ->y;
}

std::string Move(double x, double y)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.9g %.9g Td ", x, y);
    return text;
}

} // namespace

std::optional<WordGlyphs> ReadWordGlyphs(std::string_view body)
{
    WordGlyphs word;
    std::string_view font;
    std::vector<Token> operands;
    double x = 0;
    double y = 0;
    bool moved = false; // since the last glyph
    Lexer lexer(body);
    while (const std::optional<Token> token = lexer.NextOperator(operands)) {
        const std::string_view op = body.substr(token->begin, token->end - token->begin);
        const std::vector<double> numbers = Numbers(body, operands);
        const std::string_view operandText =
            operands.empty()
                ? std::string_view()
                : body.substr(operands.front().begin, operands.back().end - operands.front().begin);
        if (op == "Tf" && operands.size() == 2 && numbers.size() == 1) {
            font = operandText;
        } else if (op == "Tm" && word.matrix.empty() && word.glyphs.empty() && operands.size() == 6 &&
                   numbers.size() == 6 && numbers[0] > 0 && numbers[1] == 0 && numbers[2] == 0) {
            word.matrix = operandText;
            moved = true;
        } else if (op == "Td" && !word.matrix.empty() && operands.size() == 2 && numbers.size() == 2) {
            x += numbers[0];
            y += numbers[1];
            moved = true;
        } else if (op == "Tj" && moved && !font.empty() && operands.size() == 1 && !operands[0].number &&
                   (body[operands[0].begin] == '<' || body[operands[0].begin] == '(')) {
            word.glyphs.push_back(
                {font, x, y, body.substr(operands[0].begin, token->end - operands[0].begin)});
            moved = false;
        } else {
            return std::nullopt;
        }
    }
    if (!operands.empty() || word.glyphs.empty()) {
        return std::nullopt;
    }
    return word;
}

bool OnOneLine(const WordGlyphs& a, const WordGlyphs& b)
{
    return a.matrix == b.matrix && std::abs(Baseline(a.glyphs) - Baseline(b.glyphs)) < kSame;
}

std::optional<std::string> LeftToRight(const WordGlyphs& word, bool always)
{
    const std::vector<WordGlyph>& glyphs = word.glyphs;
    const double base = Baseline(glyphs);
    std::size_t first = glyphs.size();
    std::size_t last = glyphs.size();
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (std::abs(glyphs[i].y - base) >= kSame) {
            continue;
        }
        if (first == glyphs.size() || glyphs[i].x < glyphs[first].x) {
            first = i;
        }
        if (last == glyphs.size() || glyphs[i].x > glyphs[last].x) {
            last = i;
        }
    }
    if (!always && (first == last || (first == 0 && last == glyphs.size() - 1))) {
        return std::nullopt;
    }
    std::vector<std::size_t> order{first};
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (i != first && i != last) {
            order.push_back(i);
        }
    }
    if (last != first) {
        order.push_back(last);
    }
    std::string out = "\n";
    std::string_view font;
    double atX = 0;
    double atY = 0;
    for (const std::size_t i : order) {
        const WordGlyph& glyph = glyphs[i];
        if (glyph.font != font) {
            font = glyph.font;
            out.append(font) += " Tf ";
        }
        if (i == order.front()) {
            out.append(word.matrix) += " Tm\n";
        }
        out += Move(glyph.x - atX, glyph.y - atY);
        out.append(glyph.show) += '\n';
        atX = glyph.x;
        atY = glyph.y;
    }
    return out;
}

} // namespace TealProxy::ReadMode
