#include "readmode/pdf/ContentText.h"

#include "readmode/pdf/ContentTokens.h"
#include "readmode/pdf/PdfNumber.h"
#include "readmode/pdf/WordGlyphs.h"
#include "readmode/text/TextMarks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

namespace TealProxy::ReadMode {

namespace {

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

using Matrix = std::array<double, 6>;

// A BT ... ET text object: where its body begins and ends (after BT, before ET), the mark its
// glyphs are shown in (0: none, or several), the transformation it is drawn with, and whether nothing
// was painted between the text object before it and this one.
struct TextObject
{
    std::size_t begin;
    Matrix matrix;
    bool clean;
    std::size_t end = 0;
    std::size_t mark = 0;
    bool shown = false;
};

// a × b, as the PDF's "cm" applies a to the current b.
Matrix Times(const Matrix& a, const Matrix& b)
{
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3],        a[2] * b[0] + a[3] * b[2],
            a[2] * b[1] + a[3] * b[3], a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
}

// The operators that only set the graphics state: between two text objects of one word they leave
// the word's glyphs free to be shown from the first object.
bool SetsStateOnly(std::string_view op)
{
    static constexpr std::string_view kState[] = {"q",   "Q", "cm", "w",  "J",  "j",  "M",   "d",
                                                  "ri",  "i", "gs", "CS", "cs", "SC", "SCN", "sc",
                                                  "scn", "G", "g",  "RG", "rg", "K",  "k"};
    return std::find(std::begin(kState), std::end(kState), op) != std::end(kState);
}

// The ink's colour as the operands of an RGB colour operator: each component but none a quarter of
// a step above its 8-bit value, so that a reader that cuts the value to 8 bits and one that rounds
// it both take the ink's.
std::string InkOperands(const Ink& ink)
{
    constexpr double kSteps = 255;
    constexpr double kAbove = 0.25;
    constexpr int kDecimals = 5;
    std::string operands;
    for (const unsigned component : {ink.red, ink.green, ink.blue}) {
        const double value = component == 0 ? 0 : std::min(1.0, (component + kAbove) / kSteps);
        operands += (operands.empty() ? "" : " ") + PdfNumber(value, kDecimals);
    }
    return operands;
}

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

MarkedContent::MarkedContent(std::string_view content, const std::vector<OwnText>& texts) : content_(content)
{
    const std::size_t marks = texts.size();
    std::vector<std::size_t> fill{0};               // the fill colour's mark per graphics state
    std::vector<Matrix> matrix{{1, 0, 0, 1, 0, 0}}; // the transformation per graphics state
    bool clean = false;                             // nothing painted since the last text object
    std::vector<TextObject> objects;
    std::optional<TextObject> current;
    std::vector<Token> operands;
    Lexer lexer(content);
    while (const std::optional<Token> token = lexer.NextOperator(operands)) {
        const std::string_view word = content.substr(token->begin, token->end - token->begin);
        if (word == "BI") {
            colours_.clear(); // inline image data is not read
            return;
        }
        if (!current && word != "BT" && !SetsStateOnly(word)) {
            clean = false;
        }
        if (word == "q") {
            fill.push_back(fill.back());
            matrix.push_back(matrix.back());
        } else if (word == "Q" && fill.size() > 1) {
            fill.pop_back();
            matrix.pop_back();
        } else if (word == "cm") {
            const std::vector<double> numbers = Numbers(content, operands);
            if (numbers.size() == 6 && operands.size() == 6) {
                matrix.back() = Times(
                    {numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]}, matrix.back());
            } else {
                clean = false;
            }
        } else if (word == "BT") {
            current = TextObject{token->end, matrix.back(), clean};
        } else if (word == "ET" && current) {
            current->end = token->begin;
            objects.push_back(*current);
            current.reset();
            clean = true;
        } else if (word == "Tj" || word == "TJ" || word == "'" || word == "\"") {
            if (current) {
                current->mark = !current->shown || current->mark == fill.back() ? fill.back() : 0;
                current->shown = true;
            }
        } else if (word == "sc" || word == "scn" || word == "rg" || word == "SC" || word == "SCN" ||
                   word == "RG") {
            const std::vector<double> rgb = Numbers(content, operands);
            const std::size_t mark = operands.size() == 3 && rgb.size() == 3 ? MarkOf(rgb) : 0;
            if (mark != 0) {
                const Ink ink = mark <= marks ? texts[mark - 1].ink : Ink{};
                colours_.push_back({operands.front().begin, operands.back().end, InkOperands(ink), 1});
            }
            if (std::islower(static_cast<unsigned char>(word[0])) != 0) {
                fill.back() = mark;
            }
        } else if (word == "g" || word == "k" || word == "cs") {
            fill.back() = 0;
        }
    }
    if (colours_.empty()) {
        return;
    }
    // The objects that draw a word on one line, with nothing painted between them, are one word;
    // an object written otherwise is a word of its own.
    const auto body = [&content](const TextObject& o) { return content.substr(o.begin, o.end - o.begin); };
    for (std::size_t k = 0; k < objects.size();) {
        const TextObject& object = objects[k];
        if (object.mark == 0 || object.mark > marks) {
            ++k;
            continue;
        }
        std::optional<WordGlyphs> glyphs = ReadWordGlyphs(body(object));
        std::size_t end = k + 1;
        for (; glyphs && end < objects.size(); ++end) {
            const TextObject& next = objects[end];
            if (next.mark != object.mark || !next.clean || next.matrix != object.matrix) {
                break;
            }
            const std::optional<WordGlyphs> more = ReadWordGlyphs(body(next));
            if (!more || !OnOneLine(*glyphs, *more)) {
                break;
            }
            glyphs->glyphs.insert(glyphs->glyphs.end(), more->glyphs.begin(), more->glyphs.end());
        }
        Place place{object.begin, object.end, {}};
        for (std::size_t j = k + 1; j < end; ++j) {
            place.others.emplace_back(objects[j].begin, objects[j].end);
        }
        std::vector<std::size_t> order = glyphs ? LeftToRightOrder(*glyphs) : std::vector<std::size_t>();
        words_.push_back({object.mark, std::move(glyphs), std::move(order)});
        places_.push_back(std::move(place));
        k = end;
    }
}

std::string MarkedContent::Rewritten(const std::vector<Reading>& readings) const
{
    if (colours_.empty()) {
        return std::string(content_);
    }
    // The sequence lies inside the text object, where the text state (the font) that a reader
    // needs to place the replacement text is set.
    std::vector<Edit> edits = colours_;
    for (std::size_t k = 0; k < words_.size() && k < readings.size(); ++k) {
        const Word& word = words_[k];
        const Place& place = places_[k];
        const Reading& reading = readings[k];
        const bool reshown = word.glyphs && reading.shown.size() == word.glyphs->glyphs.size();
        std::optional<std::string> shown;
        std::string outlines;
        if (reshown) {
            shown =
                ShowGlyphs(*word.glyphs, reading.order.empty() ? word.order : reading.order, &reading.shown);
            outlines = OutlineGlyphs(*word.glyphs, reading.shown);
        } else if (word.glyphs && reading.replacement) {
            shown = LeftToRight(*word.glyphs, !place.others.empty());
        }
        const std::string begin = reading.replacement ? "\n" + ActualText(*reading.replacement) : "";
        const std::string end = reading.replacement ? "EMC\n" : "";
        if (shown) {
            std::string body = outlines;
            body.append(begin).append(*shown).append(end);
            edits.push_back({place.begin, place.end, std::move(body), 2});
            for (const auto& [from, to] : place.others) {
                edits.push_back({from, to, "\n", 2});
            }
        } else if (reading.replacement) {
            edits.push_back({place.begin, place.begin, begin, 2});
            edits.push_back({place.end, place.end, end, 0});
        }
    }
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.order < b.order;
    });
    std::string out;
    out.reserve(content_.size() + edits.size() * 32);
    std::size_t at = 0;
    for (const Edit& edit : edits) {
        out.append(content_.substr(at, edit.begin - at));
        out += edit.text;
        at = edit.end;
    }
    out.append(content_.substr(at));
    return out;
}

std::string WithOwnTexts(std::string_view content, const std::vector<OwnText>& texts,
                         std::set<std::size_t>& given)
{
    const MarkedContent marked(content, texts);
    std::vector<MarkedContent::Reading> readings;
    for (const MarkedContent::Word& word : marked.Words()) {
        const bool first = given.insert(word.mark).second;
        readings.push_back({{}, {}, first ? texts[word.mark - 1].text : std::u16string()});
    }
    return marked.Rewritten(readings);
}

} // namespace TealProxy::ReadMode
