/*
 * Parses the body of a text object that the converter writes for one marked word into its font,
 * matrix and glyph origins, then writes new bodies that show those glyphs in another order, under
 * other codes, or painted as outlines, each at the place it had. ReadWordGlyphs produces the
 * WordGlyphs that OnOneLine, LeftToRightOrder, LeftToRight, ShowGlyphs and OutlineGlyphs all take.
 * Positions count as one within kSame, and the baseline is the height shared by most glyphs.
 * Fonts, matrix and shows are string_views into the parsed body, so that body must outlive every
 * WordGlyphs read from it.
 */
#include "readmode/pdf/WordGlyphs.h"

#include "readmode/pdf/ContentTokens.h"
#include "readmode/pdf/PdfNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace TealProxy::ReadMode {

namespace {

// Positions closer than this (in text space units) are one.
constexpr double kSame = 0.001;

// Where most glyphs stand.
double Baseline(const std::vector<WordGlyph>& glyphs)
{
    // Counts the glyphs within kSame of a height, so each call rescans every glyph.
    // std::max_element keeps the first of equal counts: for y of -28, -31 and -28 the counts are
    // 2, 1 and 2, and the baseline is -28.
    const auto onLine = [&glyphs](double at) {
        return std::count_if(glyphs.begin(), glyphs.end(),
                             [at](const WordGlyph& g) { return std::abs(g.y - at) < kSame; });
    };
    return std::max_element(
               glyphs.begin(), glyphs.end(),
               [&onLine](const WordGlyph& a, const WordGlyph& b) { return onLine(a.y) < onLine(b.y); })
        ->y;
}

// Text space units are points at the font's size: a hundred-thousandth is far below what shows.
constexpr int kDecimals = 5;
// Glyph space units to the em.
constexpr double kGlyphUnits = 1000;

std::string Move(double x, double y)
{
    // Td moves from the start of the current line, so callers pass the difference from the
    // previous glyph's origin rather than the origin itself.
    return PdfNumber(x, kDecimals) + " " + PdfNumber(y, kDecimals) + " Td ";
}

} // namespace

std::optional<WordGlyphs> ReadWordGlyphs(std::string_view body)
{
    WordGlyphs word;
    std::string_view font;
    std::vector<Token> operands;
    // Origin of the next glyph in text space, summed over every Td since the Tm. For example, "30
    // -28 Td" then "2 -3 Td" puts the second glyph at 32, -31.
    double x = 0;
    double y = 0;
    // A Tj must follow a Tm or Td. Two Tj in a row would place the second glyph by the first one's
    // advance width, which is not known here, so the body is rejected.
    bool moved = false; // since the last glyph
    Lexer lexer(body);
    while (const std::optional<Token> token = lexer.NextOperator(operands)) {
        const std::string_view op = body.substr(token->begin, token->end - token->begin);
        const std::vector<double> numbers = Numbers(body, operands);
        // Spans from the first operand to the last, so for "/F7 13 Tf" it is "/F7 13".
        // OutlineGlyphs later takes the font size from its last word.
        const std::string_view operandText =
            operands.empty()
                ? std::string_view()
                : body.substr(operands.front().begin, operands.back().end - operands.front().begin);
        if (op == "Tf" && operands.size() == 2 && numbers.size() == 1) {
            font = operandText;
        } else if (op == "Tm" && word.matrix.empty() && word.glyphs.empty() && operands.size() == 6 &&
                   numbers.size() == 6 && numbers[0] > 0 && numbers[1] == 0 && numbers[2] == 0) {
            // Only the first Tm before any glyph is accepted, and only with a positive a and zero
            // b and c, so the text neither turns nor mirrors left to right. A negative d, as in "1
            // 0 0 -1 0 0", is allowed.
            word.matrix = operandText;
            moved = true;
        } else if (op == "Td" && !word.matrix.empty() && operands.size() == 2 && numbers.size() == 2) {
            x += numbers[0];
            y += numbers[1];
            moved = true;
        } else if (op == "Tj" && moved && !font.empty() && operands.size() == 1 && !operands[0].number &&
                   (body[operands[0].begin] == '<' || body[operands[0].begin] == '(')) {
            // The show keeps the text from the string operand through the operator, for example
            // "<0001> Tj".
            word.glyphs.push_back(
                {font, x, y, body.substr(operands[0].begin, token->end - operands[0].begin)});
            moved = false;
        } else {
            // Any other operator or operand shape rejects the whole body, such as a TJ array or a
            // Td before the Tm.
            return std::nullopt;
        }
    }
    // Operands left after the last operator, or a body with no glyph, also give nullopt.
    if (!operands.empty() || word.glyphs.empty()) {
        return std::nullopt;
    }
    return word;
}

bool OnOneLine(const WordGlyphs& a, const WordGlyphs& b)
{
    return a.matrix == b.matrix && std::abs(Baseline(a.glyphs) - Baseline(b.glyphs)) < kSame;
}

double BaselineOf(const std::vector<WordGlyph>& glyphs)
{
    return Baseline(glyphs);
}

bool SamePosition(double a, double b)
{
    return std::abs(a - b) < kSame;
}

std::optional<unsigned> CodeOf(const WordGlyph& glyph)
{
    const std::string_view show = glyph.show;
    constexpr std::size_t kDigits = 4;
    // Accepts exactly nine characters: "<", four hex digits and "> Tj". "<0001> Tj" gives 1. The
    // check on end rejects a show whose digits stop early, such as "<00 1> Tj".
    if (show.size() != kDigits + 5 || show.substr(0, 1) != "<" || show.substr(kDigits + 1) != "> Tj") {
        return std::nullopt;
    }
    unsigned code = 0;
    const auto [end, error] = std::from_chars(show.data() + 1, show.data() + 1 + kDigits, code, 16);
    return error == std::errc() && end == show.data() + 1 + kDigits ? std::optional<unsigned>(code)
                                                                    : std::nullopt;
}

namespace {

// The leftmost and the rightmost glyph on the baseline.
std::pair<std::size_t, std::size_t> Ends(const std::vector<WordGlyph>& glyphs)
{
    // Only glyphs on the baseline qualify. Because the comparisons are strict, ties keep the lower
    // index. Any non-empty list has at least one glyph on its baseline, so both indices are valid
    // then.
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
    return {first, last};
}

} // namespace

std::vector<std::size_t> LeftToRightOrder(const WordGlyphs& word)
{
    const auto [first, last] = Ends(word.glyphs);
    // For glyphs at x 30, 32 (off the baseline) and 20, first is 2 and last is 0, so the order is
    // 2, 1, 0.
    std::vector<std::size_t> order{first};
    for (std::size_t i = 0; i < word.glyphs.size(); ++i) {
        if (i != first && i != last) {
            order.push_back(i);
        }
    }
    // With a single glyph on the baseline, first equals last and is listed only once.
    if (last != first) {
        order.push_back(last);
    }
    return order;
}

std::string OutlineGlyphs(const WordGlyphs& word, const std::vector<ShownGlyph>& shown)
{
    std::string out;
    for (std::size_t i = 0; i < word.glyphs.size() && i < shown.size(); ++i) {
        if (!shown[i].outlined || shown[i].outline.empty()) {
            continue;
        }
        // The glyph's place in text space, glyph space scaled by the font's size.
        const WordGlyph& glyph = word.glyphs[i];
        // Takes the font size from "/F7 13": 13 gives a scale of 0.013. The cm scales glyph units
        // to text space, moves the result to the glyph's origin, and the word matrix then maps it
        // to the page.
        const std::string_view size = glyph.font.substr(glyph.font.find_last_of(" \n\r\t") + 1);
        const std::string scale = PdfNumber(Number(size).value_or(0) / kGlyphUnits, kDecimals);
        out.append("q ").append(word.matrix).append(" cm ").append(scale).append(" 0 0 ").append(scale);
        out.append(" ")
            .append(PdfNumber(glyph.x, kDecimals))
            .append(" ")
            .append(PdfNumber(glyph.y, kDecimals));
        out.append(" cm\n").append(shown[i].outline).append("\nQ\n");
    }
    // Paths may not be painted inside a text object. ET closes the object first, and BT opens a
    // new one for whatever follows in the body.
    return out.empty() ? out : "\nET\n" + out + "BT\n";
}

std::string ShowGlyphs(const WordGlyphs& word, const std::vector<std::size_t>& order,
                       const std::vector<ShownGlyph>* shown)
{
    std::string out = "\n";
    std::string_view font;
    bool matrix = false;
    bool invisible = false;
    double stretch = 100;
    double atX = 0;
    double atY = 0;
    for (const std::size_t i : order) {
        const WordGlyph& glyph = word.glyphs[i];
        const ShownGlyph* how = shown == nullptr ? nullptr : &(*shown)[i];
        // The outline paints this glyph, and no code is left to show it as invisible text.
        if (how != nullptr && how->outlined && how->codes.empty()) {
            continue;
        }
        if (glyph.font != font) {
            font = glyph.font;
            out.append(font) += " Tf ";
        }
        // The Tm sets the line start to the matrix origin, which is why atX and atY begin at 0.
        if (!matrix) {
            out.append(word.matrix) += " Tm\n";
            matrix = true;
        }
        // A glyph drawn as its outline is read from invisible text.
        const bool hidden = how != nullptr && how->outlined;
        if (hidden != invisible) {
            // Render mode 3 draws nothing but keeps the text for readers.
            out += hidden ? "3 Tr " : "0 Tr ";
            invisible = hidden;
        }
        const double wanted = hidden ? how->stretch : 100;
        if (wanted != stretch) {
            out += PdfNumber(wanted, 3) + " Tz ";
            stretch = wanted;
        }
        out += Move(glyph.x - atX, glyph.y - atY);
        if (how != nullptr && !how->codes.empty()) {
            for (std::size_t c = 0; c < how->codes.size(); ++c) {
                char code[16];
                // Each code is four hex digits, and each Tj advances the pen, so the codes follow
                // one another.
                std::snprintf(code, sizeof code, "%s<%04X> Tj", c == 0 ? "" : " ", how->codes[c]);
                out += code;
            }
        } else {
            out.append(glyph.show);
        }
        out += '\n';
        atX = glyph.x;
        atY = glyph.y;
    }
    // The text state outlasts the text object: the converter's text after it is shown as ever.
    if (invisible) {
        out += "0 Tr\n";
    }
    if (stretch != 100) {
        out += "100 Tz\n";
    }
    return out;
}

std::optional<std::string> LeftToRight(const WordGlyphs& word, bool always)
{
    const auto [first, last] = Ends(word.glyphs);
    // Gives nullopt for a single glyph on the baseline, or when index 0 is already the leftmost
    // and the last index the rightmost. For example, glyphs at x 10 and 16 already read left to
    // right.
    if (!always && (first == last || (first == 0 && last == word.glyphs.size() - 1))) {
        return std::nullopt;
    }
    return ShowGlyphs(word, LeftToRightOrder(word));
}

} // namespace TealProxy::ReadMode
