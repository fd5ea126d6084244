// The small records a MIL-STD-2045-47001 header is built from (address, date-time group,
// reference, control/release marking) and the helpers for its fixed-size 7-bit texts.
#pragma once

#include <cstddef>
#include <string_view>

namespace Mil47001 {

// A text field holds at most N - 1 characters and always a NUL inside its array. A first byte of
// 0x80 marks the text as absent; the empty text is present.
constexpr char MIL47001_ABSENT_TEXT = '\x80';

bool Mil47001TextPresent(const char* text) noexcept;

// Marks a text field absent.
template <std::size_t N>
void Mil47001SetAbsent(char (&field)[N]) noexcept
{
    static_assert(N >= 2);
    field[0] = MIL47001_ABSENT_TEXT;
    field[1] = '\0';
}

// Stores a text, cut to the field's capacity (N - 1 characters).
template <std::size_t N>
void Mil47001SetText(char (&field)[N], std::string_view text) noexcept
{
    std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (std::size_t i = 0; i < n; ++i) {
        field[i] = text[i];
    }
    field[n] = '\0';
}

// The characters of a present text ("" for an absent one); never reads past the array.
template <std::size_t N>
std::string_view Mil47001Text(const char (&field)[N]) noexcept
{
    if (field[0] == MIL47001_ABSENT_TEXT) {
        return {};
    }
    std::size_t n = 0;
    while (n < N && field[n] != '\0') {
        ++n;
    }
    return {field, n};
}

template <std::size_t N>
bool Mil47001TextEqual(const char (&a)[N], const char (&b)[N]) noexcept
{
    bool presentA = Mil47001TextPresent(a);
    return presentA == Mil47001TextPresent(b) && (!presentA || Mil47001Text(a) == Mil47001Text(b));
}

struct Mil47001Address
{
    static constexpr std::size_t kNameMax = 64;

    int unitReferenceNumber = -1; // 24 bits when present
    char unitName[kNameMax + 1] = {MIL47001_ABSENT_TEXT};

    void Reset() noexcept;
    bool HasName() const noexcept { return Mil47001TextPresent(unitName); }
    bool IsPresent() const noexcept { return unitReferenceNumber != -1 || HasName(); }

    friend bool operator==(const Mil47001Address& a, const Mil47001Address& b) noexcept
    {
        return a.unitReferenceNumber == b.unitReferenceNumber && Mil47001TextEqual(a.unitName, b.unitName);
    }
};

// Date-time group; year holds the full year (2009), extension a 12-bit value; -1 when absent.
struct Mil47001Dtg
{
    int second = -1;
    int minute = -1;
    int hour = -1;
    int day = -1;
    int month = -1;
    int year = -1;
    int extension = -1;

    void Reset() noexcept { *this = Mil47001Dtg{}; }
    // All six parts other than the extension are set.
    bool IsComplete() const noexcept;

    friend bool operator==(const Mil47001Dtg&, const Mil47001Dtg&) noexcept = default;
};

struct Mil47001Reference
{
    int index = -1; // 1-based place in the header's list, -1 outside a list
    Mil47001Address address;
    Mil47001Dtg dtg;

    void Reset() noexcept { *this = Mil47001Reference{}; }

    friend bool operator==(const Mil47001Reference&, const Mil47001Reference&) noexcept = default;
};

// Control/release marking.
struct Mil47001Marking
{
    int marking = -1; // 9 bits
    int index = -1;   // 1-based place in the header's list

    friend bool operator==(const Mil47001Marking&, const Mil47001Marking&) noexcept = default;
};

// The value test of the validating setters: 0 <= value < 2^bits, or -1 where it is allowed.
bool Mil47001FitsBits(int value, int bits, bool absentAllowed) noexcept;

} // namespace Mil47001
