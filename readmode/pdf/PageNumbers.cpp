/*
 * Writes a whole PDF file into a string, object by object, recording each object's byte offset for
 * the cross-reference table at its end. Objects are numbered by the order of the add calls: 1 the
 * catalogue, 2 the page tree, 3 the font, page k at 2+2k with its content at 3+2k, then one glyph
 * procedure per embedded glyph and the to-Unicode map. The font is a Type 3 font built from
 * NumberGlyphs, or Helvetica-Bold when that list is empty, and each number is centred from the sum
 * of its characters' advances.
 */
#include "readmode/pdf/PageNumbers.h"

#include "readmode/pdf/NumberFont.h"
#include "readmode/pdf/PdfNumber.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace TealProxy::ReadMode {
namespace {

// Advance widths of Helvetica-Bold in thousandths of the font size, for the numbers when Roboto
// Bold cannot be had.
constexpr double kDigitWidth = 556;
constexpr double kSlashWidth = 278;
// "/" is code 47 and the digits follow at 48 to 57, so the eleven glyphs take contiguous codes.
constexpr char kFirstCode = '/';

std::string Number(double value)
{
    return PdfNumber(value, 2);
}

std::string Stream(const std::string& content)
{
    return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// The embedded font of the glyphs, a Type 3 font whose glyph procedures (objects from firstProc on,
// then its to-Unicode map) draw the outlines.
std::string Type3Font(const std::vector<NumberGlyph>& glyphs, std::size_t firstProc)
{
    std::string procs;
    std::string names;
    std::string widths;
    // The box starts at zero, so the font box always contains the origin.
    double box[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const std::string name = "/g" + std::to_string(static_cast<int>(glyphs[i].character));
        procs += name + " " + std::to_string(firstProc + i) + " 0 R ";
        names += name + " ";
        widths += Number(glyphs[i].advance) + " ";
        // Entries 0 and 1 (left, bottom) take minima, entries 2 and 3 (right, top) maxima.
        for (std::size_t k = 0; k < 2; ++k) {
            box[k] = std::min(box[k], glyphs[i].box[k]);
            box[k + 2] = std::max(box[k + 2], glyphs[i].box[k + 2]);
        }
    }
    // The 0.001 matrix maps 1000 glyph units to one text unit; with eleven glyphs, LastChar is 47
    // + 11 - 1 = 57 and the to-Unicode map is the object right after the last procedure.
    return "<< /Type /Font /Subtype /Type3 /Name /RobotoBold /FontBBox [" + Number(box[0]) + " " +
           Number(box[1]) + " " + Number(box[2]) + " " + Number(box[3]) +
           "] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << " + procs +
           ">> /Encoding << /Type /Encoding /Differences [" + std::to_string(static_cast<int>(kFirstCode)) +
           " " + names + "] >> /FirstChar " + std::to_string(static_cast<int>(kFirstCode)) + " /LastChar " +
           std::to_string(static_cast<int>(kFirstCode) + static_cast<int>(glyphs.size()) - 1) + " /Widths [" +
           widths + "] /Resources << >> /ToUnicode " + std::to_string(firstProc + glyphs.size()) + " 0 R >>";
}

// Codes 47 to 57 read as "/" and the digits.
std::string ToUnicodeMap(const std::vector<NumberGlyph>& glyphs)
{
    std::string map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CMapName /Numbers def\n/CMapType 2 def\n1 begincodespacerange\n<00> <FF>\n"
                      "endcodespacerange\n" +
                      std::to_string(glyphs.size()) + " beginbfchar\n";
    for (const NumberGlyph& glyph : glyphs) {
        char line[32];
        // Each code maps to the same value as Unicode, since the characters are ASCII: '5' gives
        // "<35> <0035>".
        std::snprintf(line, sizeof line, "<%02X> <%04X>\n", static_cast<unsigned>(glyph.character),
                      static_cast<unsigned>(glyph.character));
        map += line;
    }
    return map + "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
}

} // namespace

std::string PageNumberPdf(int pages, const NumberPlacement& placement)
{
    // Objects: 1 catalogue, 2 page tree, 3 font, then a page and its content for each number, then
    // the glyphs of an embedded font and its to-Unicode map.
    const std::vector<NumberGlyph>& glyphs = NumberGlyphs();
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    // An object's number is its position among the add calls, so every reference written ahead of
    // time must match that order.
    const auto add = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    add("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int k = 1; k <= pages; ++k) {
        // With three pages the kids are objects 4, 6 and 8.
        kids += std::to_string(2 + 2 * k) + " 0 R ";
    }
    add("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages) + " >>");
    add(glyphs.empty()
            ? "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"
            : Type3Font(glyphs, 4 + 2 * static_cast<std::size_t>(pages)));
    const auto advance = [&glyphs](char c) {
        if (glyphs.empty()) {
            return c == '/' ? kSlashWidth : kDigitWidth;
        }
        // Indexing by c - '/' relies on NumberGlyphs' order of "/" then the digits.
        return glyphs[static_cast<std::size_t>(c - kFirstCode)].advance;
    };
    const std::string total = std::to_string(pages);
    for (int k = 1; k <= pages; ++k) {
        const std::string text = std::to_string(k) + "/" + total;
        double width = 0;
        for (const char c : text) {
            // With Helvetica-Bold at 9 points, "1/3" is (556 + 278 + 556) * 9 / 1000 = 12.51
            // points wide.
            width += advance(c) * placement.fontSize / 1000;
        }
        // The string holds only digits and "/", so it needs no escaping, and its bytes are the
        // codes both fonts map.
        const std::string content = "BT /F1 " + Number(placement.fontSize) + " Tf " +
                                    Number((placement.pageWidth - width) / 2) + " " +
                                    Number(placement.baseline) + " Td (" + text + ") Tj ET";
        add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(placement.pageWidth) + " " +
            Number(placement.pageHeight) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
            std::to_string(3 + 2 * k) + " 0 R >>");
        add(Stream(content));
    }
    for (const NumberGlyph& glyph : glyphs) {
        // d1 gives the glyph's width and box, ahead of its filled outline.
        add(Stream(Number(glyph.advance) + " 0 " + Number(glyph.box[0]) + " " + Number(glyph.box[1]) + " " +
                   Number(glyph.box[2]) + " " + Number(glyph.box[3]) + " d1 " + glyph.outline));
    }
    if (!glyphs.empty()) {
        add(Stream(ToUnicodeMap(glyphs)));
    }
    const std::size_t table = pdf.size();
    // Entry 0 is the head of the free list, so the table counts one entry more than the objects.
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        // Each entry is 20 bytes; the buffer also holds the terminating null.
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    // startxref gives the byte offset of the "xref" keyword taken before the table was appended.
    return pdf + "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
}

} // namespace TealProxy::ReadMode
