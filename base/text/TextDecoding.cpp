#include "base/text/TextDecoding.h"

#include "base/text/CodePage.h"
#include "base/text/ConverterCache.h"
#include "base/text/PageMarks.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace TextConversion {

namespace {

// The 1-based line of a position, line ends read as NormaliseLineEnds reads them.
template <typename Unit>
int LineAt(std::basic_string_view<Unit> text, std::size_t end)
{
    int line = 1;
    for (std::size_t i = 0; i < end && i < text.size(); ++i) {
        if (text[i] == Unit('\r')) {
            std::size_t run = i;
            while (run < text.size() && text[run] == Unit('\r')) {
                ++run;
            }
            if (run < text.size() && text[run] == Unit('\n')) {
                i = run; // carriage returns ending in a line feed: one line end, counted at the feed
            } else {
                ++line;
                continue;
            }
        }
        if (text[i] == Unit('\n')) {
            ++line;
            if (i + 1 < text.size() && text[i + 1] == Unit('\r')) {
                ++i; // a line feed with a carriage return after it: one line end
            }
        }
    }
    return line;
}

// The 1-based column, in UTF-8 characters, of a position within its line.
std::size_t ColumnAt(std::string_view text, std::size_t at)
{
    std::size_t lineStart = at;
    while (lineStart > 0 && text[lineStart - 1] != '\n' && text[lineStart - 1] != '\r') {
        --lineStart;
    }
    std::size_t column = 1;
    for (std::size_t i = lineStart; i < at; ++i) {
        column += (static_cast<unsigned char>(text[i]) & 0xC0U) != 0x80U ? 1 : 0;
    }
    return column;
}

[[noreturn]] void Refuse(int line, const std::string& problem)
{
    throw UndecodableText("line " + std::to_string(line) + ": " + problem);
}

std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

struct CloseConverter
{
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, CloseConverter>;

// A converter of the default code page of its own that stops at the first character it cannot
// convert, either way, instead of substituting one.
ConverterPtr StrictDefaultConverter()
{
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(DefaultName().c_str(), &status));
    if (U_FAILURE(status) || !converter) {
        throw std::runtime_error("Create CodePage Converter failed.");
    }
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("Create CodePage Converter failed.");
    }
    return converter;
}

bool DefaultIsUtf8()
{
    return ucnv_getType(&DefaultConverter()) == UCNV_UTF8;
}

void CheckUtf8(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        const auto length = static_cast<int32_t>(std::min<std::size_t>(bytes.size() - i, 4));
        int32_t offset = 0;
        UChar32 c = 0;
        U8_NEXT(data + i, offset, length, c);
        if (c < 0) {
            Refuse(LineAt(bytes, i),
                   "the byte 0x" + Hex(data[i], 2) +
                       " is not UTF-8 text (the file is in another encoding: save it as UTF-8)");
        }
        i += static_cast<std::size_t>(offset);
    }
}

// Every unit of the bytes in the byte order given; the length must be a whole number of units.
std::u16string Utf16Units(std::string_view bytes, bool bigEndian)
{
    if (bytes.size() % 2 != 0) {
        Refuse(LineAt(bytes, bytes.size()), "the UTF-16 text ends in half a character");
    }
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(bigEndian ? static_cast<char16_t>((first << 8U) | second)
                                  : static_cast<char16_t>((second << 8U) | first));
    }
    return units;
}

std::u16string Utf32Units(std::string_view bytes, bool bigEndian)
{
    if (bytes.size() % 4 != 0) {
        Refuse(LineAt(bytes, bytes.size()), "the UTF-32 text ends in part of a character");
    }
    std::u16string units;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t c = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const auto byte = static_cast<unsigned char>(bytes[i + (bigEndian ? k : 3 - k)]);
            c = (c << 8U) | byte;
        }
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            Refuse(LineAt(std::u16string_view(units), units.size()),
                   "the value 0x" + Hex(c, 8) + " is no UTF-32 character");
        }
        if (c > 0xFFFF) {
            units.push_back(U16_LEAD(c));
            units.push_back(U16_TRAIL(c));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return units;
}

void CheckUtf16(std::u16string_view units)
{
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit == 0) {
            Refuse(LineAt(units, i), "a NUL character, which no text holds");
        }
        if (U16_IS_LEAD(unit) && i + 1 < units.size() && U16_IS_TRAIL(units[i + 1])) {
            ++i;
        } else if (U16_IS_SURROGATE(unit)) {
            Refuse(LineAt(units, i), "the unit 0x" + Hex(unit, 4) + " is half a UTF-16 character");
        }
    }
}

// Well-formed UTF-16 in the default code page.
std::string ToCodePage(std::u16string_view units)
{
    const icu::UnicodeString text(false, units.data(), static_cast<int32_t>(units.size()));
    if (DefaultIsUtf8()) {
        std::string out;
        text.toUTF8String(out);
        return out;
    }
    ConverterPtr converter = StrictDefaultConverter();
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = text.extract(nullptr, 0, converter.get(), status);
    if (status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING) {
        status = U_ZERO_ERROR;
    }
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    if (U_SUCCESS(status)) {
        ucnv_resetFromUnicode(converter.get());
        text.extract(out.data(), length + 1, converter.get(), status);
    }
    if (U_FAILURE(status)) {
        // The first character the code page has no place for.
        for (std::size_t i = 0; i < units.size(); ++i) {
            UErrorCode one = U_ZERO_ERROR;
            const std::size_t size = U16_IS_LEAD(units[i]) && i + 1 < units.size() ? 2 : 1;
            const icu::UnicodeString character(false, units.data() + i, static_cast<int32_t>(size));
            ucnv_resetFromUnicode(converter.get());
            char scratch[16];
            character.extract(scratch, sizeof scratch, converter.get(), one);
            if (U_FAILURE(one) && one != U_BUFFER_OVERFLOW_ERROR) {
                Refuse(LineAt(units, i), "the character U+" +
                                             Hex(static_cast<unsigned>(character.char32At(0)), 4) +
                                             " has no place in the code page " + DefaultName());
            }
            i += size - 1;
        }
        Refuse(LineAt(units, units.size()), "the text cannot be held in the code page " + DefaultName());
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Bytes in a default code page other than UTF-8: each must stand for a character of it.
void CheckCodePage(std::string_view bytes)
{
    ConverterPtr converter = StrictDefaultConverter();
    std::size_t lineStart = 0;
    while (lineStart < bytes.size()) {
        std::size_t lineEnd = bytes.find('\n', lineStart);
        lineEnd = lineEnd == std::string_view::npos ? bytes.size() : lineEnd + 1;
        const std::string_view line = bytes.substr(lineStart, lineEnd - lineStart);
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter.get());
        const icu::UnicodeString text(line.data(), static_cast<int32_t>(line.size()), converter.get(),
                                      status);
        if (U_FAILURE(status)) {
            Refuse(LineAt(bytes, lineStart),
                   "bytes that are no characters of the code page " + DefaultName());
        }
        lineStart = lineEnd;
    }
}

// Without a mark: UTF-16 of a message, whose characters are ASCII for the most part, has a NUL
// in at least every other unit, all on the same side: at odd offsets little-endian, at even
// offsets big-endian. 1 little-endian, 2 big-endian, 0 when the bytes are not surely either.
int Utf16Order(std::string_view bytes)
{
    std::size_t even = 0;
    std::size_t odd = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0') {
            ++(i % 2 == 0 ? even : odd);
        }
    }
    const std::size_t units = bytes.size() / 2;
    if (bytes.size() % 2 != 0 || (even != 0 && odd != 0) || 2 * (even + odd) < units) {
        return 0;
    }
    return odd != 0 ? 1 : 2;
}

// The name of a character no message text holds, "" for any other: control characters other than
// tab and the line ends (a form feed, a vertical tab, the end-of-file mark 0x1A, NEL), code points
// that are no characters (U+FFFE) and the line and paragraph separators, which no message reads as a
// line end. Between sets or in a value they would hide a set or change a value nobody can see.
std::string NoTextCharacter(UChar32 c)
{
    if (c == '\t' || c == '\n' || c == '\r') {
        return "";
    }
    const std::string code = "U+" + Hex(static_cast<unsigned>(c), 4);
    if (u_charType(c) == U_CONTROL_CHAR) {
        return "the control character " + code;
    }
    if (u_hasBinaryProperty(c, UCHAR_NONCHARACTER_CODE_POINT)) {
        return "the code point " + code + " (no character)";
    }
    if (c == 0x2028 || c == 0x2029) {
        return std::string(c == 0x2028 ? "the line separator " : "the paragraph separator ") + code;
    }
    return "";
}

// Refuses the first character of the text that no message holds, naming its line; nul names a NUL.
// next(text, at) reads the character at `at` and moves `at` past it.
template <typename Unit, typename Next>
void CheckCharacters(std::basic_string_view<Unit> text, Next next, const char* nul)
{
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] >= Unit(0x20) && text[at] < Unit(0x7F)) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        const UChar32 c = next(text, at);
        if (c == 0) {
            Refuse(LineAt(text, start), std::string(nul) + ", which no text holds");
        }
        if (const std::string named = NoTextCharacter(c); !named.empty()) {
            Refuse(LineAt(text, start), named + ", which no text holds");
        }
    }
}

// Characters nobody sees: format characters (the byte-order mark as a character, zero-width
// spaces and joiners, direction marks), spaces other than the ASCII one (no-break and the
// typographic spaces) and the line and paragraph separators.
bool IsInvisible(UChar32 c)
{
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return type == U_FORMAT_CHAR || (type == U_SPACE_SEPARATOR && c != ' ') || type == U_LINE_SEPARATOR ||
           type == U_PARAGRAPH_SEPARATOR;
}

bool IsAsciiBlank(UChar32 c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text without the invisible characters among the blanks before its first visible character:
// there they would make the first line no set, and the set would be left out of the message. The
// blanks stay, so that every line keeps its number. next(text, at) reads the character at `at`
// and moves `at` past it.
template <typename Unit, typename Next>
std::basic_string<Unit> DropInvisibleLead(std::basic_string_view<Unit> text, Next next)
{
    std::basic_string<Unit> kept;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        const UChar32 c = next(text, at);
        if (IsAsciiBlank(c)) {
            kept += text[start];
        } else if (!IsInvisible(c)) {
            at = start;
            break;
        }
    }
    if (kept.size() == at) {
        return std::basic_string<Unit>(text);
    }
    kept.append(text.substr(at));
    return kept;
}

UChar32 NextUtf16(std::u16string_view text, std::size_t& at)
{
    UChar32 c = 0;
    U16_NEXT(text.data(), at, text.size(), c);
    return c;
}

UChar32 NextUtf8(std::string_view text, std::size_t& at)
{
    UChar32 c = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    U8_NEXT(data, at, text.size(), c);
    return c;
}

std::string FromUtf16(std::u16string_view units)
{
    CheckUtf16(units);
    const std::u16string blanked = BlankPageMarks(units);
    const std::u16string text = DropInvisibleLead(std::u16string_view(blanked), NextUtf16);
    CheckCharacters(std::u16string_view(text), NextUtf16, "a NUL character");
    return NormaliseLineEnds(ToCodePage(text));
}

// Bytes of a code page other than UTF-8, already checked: the text as it is, unless a character
// other than ASCII stands before its first visible one, which may be an invisible one.
std::string FromCodePage(std::string_view bytes)
{
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || static_cast<unsigned char>(bytes[first]) < 0x80) {
        return NormaliseLineEnds(std::string(bytes));
    }
    ConverterPtr converter = StrictDefaultConverter();
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter.get(), status);
    if (U_FAILURE(status)) {
        Refuse(1, "bytes that are no characters of the code page " + DefaultName());
    }
    return FromUtf16(std::u16string_view(text.getBuffer(), static_cast<std::size_t>(text.length())));
}

} // namespace

std::string DecodeTextFile(std::string_view bytes)
{
    if (bytes.starts_with(std::string_view("\x00\x00\xFE\xFF", 4))) {
        return FromUtf16(Utf32Units(bytes.substr(4), true));
    }
    if (bytes.starts_with(std::string_view("\xFF\xFE\x00\x00", 4))) {
        return FromUtf16(Utf32Units(bytes.substr(4), false));
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return FromUtf16(Utf16Units(bytes.substr(2), true));
    }
    if (bytes.starts_with("\xFF\xFE")) {
        return FromUtf16(Utf16Units(bytes.substr(2), false));
    }
    const bool utf8Mark = bytes.starts_with("\xEF\xBB\xBF");
    if (utf8Mark) {
        bytes.remove_prefix(3);
    }
    if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
        if (const int order = utf8Mark ? 0 : Utf16Order(bytes)) {
            return FromUtf16(Utf16Units(bytes, order == 2));
        }
        Refuse(LineAt(bytes, nul), "a NUL byte, which no text holds");
    }
    if (utf8Mark || DefaultIsUtf8()) {
        CheckUtf8(bytes);
        if (!DefaultIsUtf8()) {
            const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
                icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
            return FromUtf16(std::u16string_view(text.getBuffer(), static_cast<std::size_t>(text.length())));
        }
        const std::string text = WithoutInvisibleLead(BlankPageMarks(bytes));
        CheckTextCharacters(text);
        return NormaliseLineEnds(text);
    }
    CheckCodePage(bytes);
    const std::string blanked = BlankPageMarks(bytes);
    // Bytes above ASCII are characters of the code page (CheckCodePage): only its ASCII ones can be
    // control characters.
    CheckCharacters(
        std::string_view(blanked),
        [](std::string_view text, std::size_t& at) {
            const auto byte = static_cast<unsigned char>(text[at++]);
            return byte < 0x80 ? static_cast<UChar32>(byte) : static_cast<UChar32>(' ');
        },
        "a NUL byte");
    return FromCodePage(blanked);
}

std::optional<RefusedCharacter> FindRefusedCharacter(std::string_view utf8)
{
    for (std::size_t at = 0; at < utf8.size();) {
        if (utf8[at] >= 0x20 && utf8[at] < 0x7F) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        const UChar32 c = NextUtf8(utf8, at);
        std::string what;
        if (c < 0) {
            what =
                "the byte 0x" + Hex(static_cast<unsigned char>(utf8[start]), 2) + ", which is no UTF-8 text";
        } else if (c == 0) {
            what = "a NUL byte, which no text holds";
        } else if (const std::string named = NoTextCharacter(c); !named.empty()) {
            what = named + ", which no text holds";
        } else {
            continue;
        }
        return RefusedAt(utf8, start, std::move(what));
    }
    return std::nullopt;
}

RefusedCharacter RefusedAt(std::string_view utf8, std::size_t offset, std::string what)
{
    offset = std::min(offset, utf8.size());
    return RefusedCharacter{LineAt(utf8, offset), ColumnAt(utf8, offset), std::move(what)};
}

std::optional<RefusedCharacter> FindRefusedCharacterInCodePage(std::string_view text)
{
    if (DefaultIsUtf8()) {
        return FindRefusedCharacter(text);
    }
    // The conversion would end the text at a NUL.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        return RefusedCharacter{LineAt(text, nul), ColumnAt(text, nul), "a NUL byte, which no text holds"};
    }
    return FindRefusedCharacter(CodePageToUtf8(text));
}

void CheckTextCharacters(std::string_view utf8)
{
    if (const std::optional<RefusedCharacter> refused = FindRefusedCharacter(utf8)) {
        Refuse(refused->line, refused->what);
    }
}

std::string NormaliseLineEnds(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\n') {
            out += '\n';
            // A line feed with a carriage return after it (the LF CR some systems write): one line
            // end, so LF CR LF counts two whether it is read as LF CR and LF or as LF and CR LF.
            i += i + 1 < text.size() && text[i + 1] == '\r' ? 2 : 1;
            continue;
        }
        if (text[i] != '\r') {
            out += text[i++];
            continue;
        }
        std::size_t run = 0;
        while (i + run < text.size() && text[i + run] == '\r') {
            ++run;
        }
        if (i + run < text.size() && text[i + run] == '\n') {
            out += '\n'; // carriage returns ending in a line feed: one line end
            i += run + 1;
        } else {
            out.append(run, '\n'); // lone carriage returns: one line end each
            i += run;
        }
    }
    return out;
}

std::string WithoutInvisibleLead(std::string_view utf8)
{
    return DropInvisibleLead(utf8, NextUtf8);
}

std::size_t InvisibleCharacterLength(std::string_view text, std::size_t at)
{
    // None of them is an ASCII character, in any code page the system reads.
    if (at >= text.size() || static_cast<unsigned char>(text[at]) < 0x80) {
        return 0;
    }
    std::size_t end = at;
    UChar32 c = 0;
    if (DefaultIsUtf8()) {
        c = NextUtf8(text, end);
    } else {
        UConverter& converter = DefaultConverter();
        ucnv_resetToUnicode(&converter);
        UErrorCode status = U_ZERO_ERROR;
        const char* source = text.data() + at;
        c = ucnv_getNextUChar(&converter, &source, text.data() + text.size(), &status);
        if (U_FAILURE(status)) {
            return 0;
        }
        end = static_cast<std::size_t>(source - text.data());
    }
    return c >= 0 && IsInvisible(c) ? end - at : 0;
}

} // namespace TextConversion
