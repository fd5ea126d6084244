/*
 * Splits the plan's raw status cells into their parts and turns equipment numbers into column keys
 * and back again. Numbers are compared as digit strings with their leading zeros removed, so the
 * key order follows the value of the digits. The handler builds keys from the numbers in the
 * cells, sorts its header by this key order and turns each key back into a number for the caption.
 */
#include "readmode/handlers/EmconCells.h"

#include <cctype>

namespace TealProxy::ReadMode {

namespace {

bool IsDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The leading digits of the text without their leading zeros ("0" for zeros only).
std::string LeadingNumber(const std::string& text, std::size_t& end)
{
    end = 0;
    while (end < text.size() && IsDigit(text[end])) {
        ++end;
    }
    // Stops one digit short of end, so a run of zeros keeps its last digit: "007x" gives "7" with
    // end 3, "000" gives "0", and text with no leading digit gives "" with end 0.
    std::size_t start = 0;
    while (start + 1 < end && text[start] == '0') {
        ++start;
    }
    return text.substr(start, end - start);
}

} // namespace

std::string EmconColumnKey(const std::string& number)
{
    switch (number.size()) {
    case 0:
        return {};
    case 1:
        return "100" + number;
    case 2:
        return number.substr(0, 1) + "0" + number;
    default:
        // Four or more digits: "1234" gives "21234", a five-character key that sorts after every
        // four-character one.
        return number.substr(1, 1) + number;
    }
}

std::string EmconColumnNumber(const std::string& key)
{
    if (key.size() < 4) {
        return {};
    }
    // Reverses EmconColumnKey for up to three digits: "1005" gives "5", "1012" gives "12" and
    // "3130" gives "130".
    if (key[1] == '0') {
        return key[2] == '0' ? key.substr(3, 1) : key.substr(2, 2);
    }
    return key.substr(1, 3);
}

bool EmconColumnKeyLess(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty()) {
        return a < b;
    }
    std::size_t endA = 0;
    std::size_t endB = 0;
    const std::string numberA = LeadingNumber(a, endA);
    const std::string numberB = LeadingNumber(b, endB);
    // LeadingNumber has removed leading zeros, so a shorter digit run is the smaller value: "3039"
    // (39) sorts before "3130" (130), and "21234" sorts after both.
    if (numberA.size() != numberB.size()) {
        return numberA.size() < numberB.size();
    }
    if (numberA != numberB) {
        return numberA < numberB;
    }
    return a < b;
}

std::optional<EmconCell> SplitEmconCell(const std::string& cell)
{
    const std::size_t first = cell.find(' ');
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t second = cell.find(' ', first + 1);
    if (second == std::string::npos) {
        return std::nullopt;
    }
    EmconCell result;
    std::size_t end = 0;
    result.plan = LeadingNumber(cell.substr(0, first), end);
    // The plan position must be all digits up to the first blank. "0 AB 12X" gives plan "0",
    // letters "AB", number "12" and status "X"; "0a AB 12X" is refused.
    if (end == 0 || end != first) {
        return std::nullopt;
    }
    result.letters = cell.substr(first + 1, second - first - 1);
    const std::string value = cell.substr(second + 1);
    result.number = LeadingNumber(value, end);
    if (end == 0 || result.letters.empty()) {
        return std::nullopt;
    }
    result.status = value.substr(end);
    return result;
}

} // namespace TealProxy::ReadMode
