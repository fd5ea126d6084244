// A PDF of "k/N" page numbers, one page per number, for laying over a converted document whose
// converter cannot number its pages itself. The numbers are drawn in the footer's Roboto Bold, its
// glyphs of "/" and the digits embedded (NumberFont); only without that font on the system do they
// name the standard Helvetica-Bold.
#pragma once

#include <string>

namespace TealProxy::ReadMode {

struct NumberPlacement
{
    double pageWidth = 595.28;  // points (A4)
    double pageHeight = 841.89; // points (A4)
    double fontSize = 9;        // points
    double baseline = 21;       // points above the bottom edge, clear of the 18 points printers may
                                // not print; centred across the page
};

// The whole PDF file: pages 1 to N, page k showing "k/N".
std::string PageNumberPdf(int pages, const NumberPlacement& placement = {});

} // namespace TealProxy::ReadMode
