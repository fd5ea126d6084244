/*
 * Out-of-line record helpers: text presence by the first byte, address reset, DTG completeness,
 * and the range test for bit widths.
 */
#include "base/mil47001/Mil47001Records.h"

#include "base/mil47001/Mil47001Codes.h"

namespace Mil47001 {

bool Mil47001TextPresent(const char* text) noexcept
{
    return text[0] != MIL47001_ABSENT_TEXT;
}

void Mil47001Address::Reset() noexcept
{
    unitReferenceNumber = -1;
    Mil47001SetAbsent(unitName);
}

bool Mil47001Dtg::IsComplete() const noexcept
{
    return second != -1 && minute != -1 && hour != -1 && day != -1 && month != -1 && year != -1;
}

bool Mil47001FitsBits(int value, int bits, bool absentAllowed) noexcept
{
    if (value == -1) {
        return absentAllowed;
    }
    // long long keeps 1 << bits from overflowing int; with 9 bits, 0 to 511 fit and 512 does not.
    return value >= 0 && static_cast<long long>(value) < (1LL << bits);
}

} // namespace Mil47001
