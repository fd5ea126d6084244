// Value checks against formats.
#include "formsengine/core/FieldCheck.h"

#include "formsengine/core/Codes.h"

#include <cstdint>
#include <cstdlib>
#include <unicode/utf8.h>

namespace Forms::Engine {

namespace {

// An empty string is not a number, so an empty value cannot pass the numeric range test.
bool AllDigits(const std::string& v)
{
    if (v.empty()) {
        return false;
    }
    for (char c : v) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Component number 0 marks an error in the value as a whole, not in one component of a composite.
CheckResult Fail(int error, std::string detail)
{
    return {error, 0, std::move(detail)};
}

} // namespace

// Free text overrides every other bit. It admits printable ASCII, newline and any byte of 0x80 or
// above, so multi-byte UTF-8 passes byte by byte. Tab and other control bytes are rejected.
// Without free text, the bits are alternatives: a character passes if any set bit admits it.
bool CharAllowed(int bits, unsigned char c)
{
    if (bits & Cat::kCharFree) {
        return (c >= 0x20 && c < 0x7F) || c == '\n' || c >= 0x80;
    }
    if ((bits & Cat::kCharUpper) && c >= 'A' && c <= 'Z') {
        return true;
    }
    if ((bits & Cat::kCharLower) && c >= 'a' && c <= 'z') {
        return true;
    }
    if ((bits & Cat::kCharDigit) && c >= '0' && c <= '9') {
        return true;
    }
    if ((bits & Cat::kCharBlank) && c == ' ') {
        return true;
    }
    if ((bits & Cat::kCharSpecial) &&
        std::string_view(".,-()?:'+=").find(static_cast<char>(c)) != std::string_view::npos) {
        return true;
    }
    return false;
}

// This produces the readable list of allowed characters for messages. For example, kCharUpper |
// kCharDigit gives "A-Z 0-9", and the free-text bit alone decides the text.
std::string DescribeChars(int bits)
{
    std::string out;
    auto add = [&](const char* t) { out += out.empty() ? t : std::string(" ") + t; };
    if (bits & Cat::kCharFree) {
        return "free text";
    }
    if (bits & Cat::kCharUpper) {
        add("A-Z");
    }
    if (bits & Cat::kCharLower) {
        add("a-z");
    }
    if (bits & Cat::kCharDigit) {
        add("0-9");
    }
    if (bits & Cat::kCharBlank) {
        add("blank");
    }
    if (bits & Cat::kCharSpecial) {
        add(".,-()?:'+=");
    }
    return out;
}

// Only format and legal-value checks apply here, never mandatory checks. An entry whose format the
// package lacks accepts nothing.
bool EntryAccepts(const Cat::Package& pkg, const Cat::FieldEntry& entry, const std::string& value)
{
    const Cat::Format* format = pkg.FindFormat(entry.format);
    return format && CheckValue(pkg, *format, value, kCheckFieldFormat | kCheckLegalValues).error == 0;
}

// This chooses among the alternative entries sharing a position. A lone entry is returned
// unchecked. Otherwise the first entry whose format accepts the value wins, and if none accepts,
// the first entry at the position is returned. If no entry is at the position, the result is null
// and entryNumber is 0. For example, if entries 4 and 5 are at position 3 and only entry 5 accepts
// the value, entry 5 is returned.
const Cat::FieldEntry* EntryReadFor(const Cat::Package& pkg, const Cat::SetDef& def, int position,
                                    const std::string& value, int& entryNumber)
{
    int alternatives = 0;
    for (const auto& f : def.fields) {
        alternatives += f.position == position ? 1 : 0;
    }
    const Cat::FieldEntry* first = nullptr;
    entryNumber = 0;
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
        const Cat::FieldEntry& f = def.fields[i];
        if (f.position != position) {
            continue;
        }
        if (first == nullptr) {
            first = &f;
            entryNumber = static_cast<int>(i) + 1;
            if (alternatives == 1) {
                return first;
            }
        }
        if (EntryAccepts(pkg, f, value)) {
            entryNumber = static_cast<int>(i) + 1;
            return &f;
        }
    }
    return first;
}

// Every component but the last takes up to its format's maxLength in characters, and the last
// takes the remainder. Splitting stops once the value is used up, so a short value yields fewer
// parts than components. For example, with widths 2 and 3 then a third component, "ABCD" gives
// "AB" and "CD", leaving the third missing.
std::vector<std::string> SplitComposite(const Cat::Package& pkg, const Cat::Format& format,
                                        const std::string& value)
{
    std::vector<std::string> parts;
    const auto size = static_cast<std::int32_t>(value.size());
    std::int32_t pos = 0;
    for (std::size_t i = 0; i < format.components.size() && pos < size; ++i) {
        const Cat::Format* cf = pkg.FindFormat(format.components[i].format);
        std::int32_t end = size;
        if (i + 1 < format.components.size()) {
            // Lengths count characters: a component never ends inside one.
            end = pos;
            U8_FWD_N(value.data(), end, size, cf ? cf->maxLength : 0);
        }
        parts.push_back(value.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(end - pos)));
        pos = end;
    }
    return parts;
}

namespace {

// Bytes of the UTF-8 character starting at i (1 for a byte that does not start a whole one).
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i)
{
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A lead byte of 0xF8 or above, a sequence cut off by the end of the text, or a bad
    // continuation byte counts as one byte. This lets the message quote the single byte.
    if (lead >= 0xF8 || i + length > text.size()) {
        return 1;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return length;
}

} // namespace

CheckResult CheckValue(const Cat::Package& pkg, const Cat::Format& f, const std::string& value, int mask)
{
    // The package's no-data marker and an empty value pass every check, including mandatory
    // components and legal values.
    if (value == pkg.noData || value.empty()) {
        return {};
    }
    if (mask & 4) {
        // Length is counted in bytes here, while composite components are cut by characters.
        int len = static_cast<int>(value.size());
        if (len < f.minLength || (f.maxLength && len > f.maxLength)) {
            return Fail(1, "length of value '" + value + "' is not between " + std::to_string(f.minLength) +
                               " and " +
                               (f.maxLength ? std::to_string(f.maxLength) : std::string("unlimited")));
        }
        // Composite values skip the whole-value character scan because each component is checked
        // against its own format below.
        if (f.kind != 'C') {
            for (std::size_t i = 0; i < value.size(); ++i) {
                auto c = static_cast<unsigned char>(value[i]);
                if (!CharAllowed(f.chars, c)) {
                    // A UTF-8 character is named whole, never as one of its bytes.
                    return Fail(1, "character '" + value.substr(i, Utf8SequenceLength(value, i)) +
                                       "' is not allowed in value '" + value + "'");
                }
            }
            if (value.find("//") != std::string::npos) {
                return Fail(1, "value '" + value + "' holds the set terminator");
            }
        }
        if (f.check == 'P' && f.compiled) {
            bool ok = false;
            try {
                // A regex runtime error, such as one raised when matching grows too complex,
                // counts as a mismatch rather than escaping the check.
                ok = boost::regex_match(value, *f.compiled);
            } catch (const std::runtime_error&) {
                ok = false;
            }
            if (!ok) {
                return Fail(1, "value '" + value + "' does not have the form " + f.pattern);
            }
        }
    }
    // A composite returns after its components are checked, so its own legal values or ranges are
    // never consulted. A component error is reported as error 11 with the 1-based component number
    // and the component's detail.
    if (f.kind == 'C') {
        auto parts = SplitComposite(pkg, f, value);
        for (std::size_t i = 0; i < f.components.size(); ++i) {
            const Cat::Format* cf = pkg.FindFormat(f.components[i].format);
            if (!cf) {
                continue;
            }
            if (i >= parts.size()) {
                if (f.components[i].occurrence == 'M' && (mask & 4)) {
                    return {11, static_cast<int>(i + 1), "component " + f.components[i].name + " is missing"};
                }
                continue;
            }
            CheckResult r = CheckValue(pkg, *cf, parts[i], mask);
            if (r.error) {
                return {11, static_cast<int>(i + 1), f.components[i].name + ": " + r.detail};
            }
        }
        return {};
    }
    if (mask & 16) {
        if (f.check == 'L') {
            for (const auto& v : f.values) {
                if (v.code == value) {
                    return {};
                }
            }
            return Fail(1, "value '" + value + "' is not a legal value");
        }
        if (f.check == 'N') {
            // Capping at 18 digits keeps the number below 10^18, within the range of a 64-bit
            // long. Ranges are inclusive, so "100" fails a range of 1 to 99.
            if (!AllDigits(value) || value.size() > 18) {
                return Fail(1, "value '" + value + "' is not a number");
            }
            long n = std::strtol(value.c_str(), nullptr, 10);
            for (const auto& r : f.ranges) {
                if (n >= r.low && n <= r.high) {
                    return {};
                }
            }
            return Fail(1, "value '" + value + "' is outside the allowed range");
        }
    }
    // Pattern and character checks have already run under the field-format bit, so any other check
    // kind passes here.
    return {};
}

} // namespace Forms::Engine
