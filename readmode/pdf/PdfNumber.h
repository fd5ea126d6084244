// Numbers as a PDF file writes them: fixed point with at most a given number of decimals, a full
// stop as the separator whatever the process's locale, no exponent ("4.99999999e-06" is no PDF
// number: readers stop drawing a page's content there).
#pragma once

#include <string>

namespace TealProxy::ReadMode {

// The value rounded to at most decimals (0 to 9) places, trailing zeros and a lone point left out,
// never "-0". A value beyond what a PDF reader takes as a real (about 3.4e38), or not finite,
// throws std::range_error.
std::string PdfNumber(double value, int decimals);

} // namespace TealProxy::ReadMode
