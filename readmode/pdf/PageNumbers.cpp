#include "readmode/pdf/PageNumbers.h"

#include <cstdio>
#include <vector>

namespace TealProxy::ReadMode {
namespace {

// Advance widths of Helvetica-Bold in thousandths of the font size.
constexpr double kDigitWidth = 556;
constexpr double kSlashWidth = 278;

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

} // namespace

std::string PageNumberPdf(int pages, const NumberPlacement& placement)
{
    // Objects: 1 catalogue, 2 page tree, 3 font, then a page and its content for each number.
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    const auto add = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    add("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int k = 1; k <= pages; ++k) {
        kids += std::to_string(2 + 2 * k) + " 0 R ";
    }
    add("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages) + " >>");
    add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    const std::string total = std::to_string(pages);
    for (int k = 1; k <= pages; ++k) {
        const std::string text = std::to_string(k) + "/" + total;
        const double width =
            (static_cast<double>(text.size() - 1) * kDigitWidth + kSlashWidth) * placement.fontSize / 1000;
        const std::string content = "BT /F1 " + Number(placement.fontSize) + " Tf " +
                                    Number((placement.pageWidth - width) / 2) + " " +
                                    Number(placement.baseline) + " Td (" + text + ") Tj ET";
        add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(placement.pageWidth) + " " +
            Number(placement.pageHeight) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
            std::to_string(3 + 2 * k) + " 0 R >>");
        add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    const std::size_t table = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
}

} // namespace TealProxy::ReadMode
