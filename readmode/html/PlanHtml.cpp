/*
 * Writes the HTML of the communication plan and the emission-control table, plus helpers the
 * generator's own tables share: rotated headings, column chunks, notes and the priority mark. Each
 * plan goes out in printed pieces, each a block that repeats its heading rows. The communication
 * plan is cut by estimated row heights through PieceStarts. The emission-control table is cut into
 * column chunks from ColumnChunks and into pieces of kRowsPerPrintTable rows. The lead text is
 * moved with std::exchange into the first block written only, so it stays on the sheet of its
 * table, and notes follow all pieces.
 */
#include "readmode/html/PlanHtml.h"

#include "readmode/html/PrintEstimate.h"
#include "readmode/text/CodePoints.h"
#include "readmode/text/HtmlText.h"

#include <algorithm>
#include <utility>

namespace TealProxy::ReadMode {

namespace {

// What a character of a heading (bold, 9pt, mostly capitals: a wide one) and the cell around the
// text take, in CSS pixels; the tallest heading cell.
constexpr std::size_t kHeadingCharacterWidth = 8;
constexpr std::size_t kHeadingPadding = 16;
constexpr std::size_t kTallestHeading = 300;

// The emission-control references lose their "AMPN" and "NARR" marks.
std::string WithoutMarks(std::string reference)
{
    // The "AMPN" pass runs before the "NARR" pass. Searching again from the erase point catches a
    // mark that follows directly, so "AMPNAMPN1" becomes "1".
    for (const char* mark : {"AMPN", "NARR"}) {
        for (std::size_t at = reference.find(mark); at != std::string::npos; at = reference.find(mark, at)) {
            reference.erase(at, 4);
        }
    }
    return reference;
}

// The first 27 characters and "..." when the text has more than 30.
std::string Shortened(const std::string& text)
{
    // Counts code points, not bytes, so a multi-byte letter counts once. A 31-point caption
    // becomes 27 points plus "...", 30 in all, and a caption of exactly 30 stays whole.
    return codePointCount(text) > 30 ? firstCodePoints(text, 27) + "..." : text;
}

// With cells null it writes plan.header with the priority mark; otherwise it writes the given
// cells (the anti-jam row) without it. Both start at first, so column 0 is left out when there is
// no anti-jam header, and the row gets an empty cell over the footnote column when the plan has
// footnotes.
void WriteComPlanHeaderRow(std::string& out, const ComPlan& plan, const std::vector<std::string>* cells,
                           std::size_t first)
{
    out += "<tr>";
    const std::size_t count = cells ? cells->size() : plan.header.size();
    for (std::size_t i = first; i < count; ++i) {
        const std::string& text = cells ? (*cells)[i] : plan.header.at(i);
        out += "<th class = 'zul-RM-complan-header'" + sheetText(text);
        out += cells ? "" : PriorityMark(plan, i);
        out += "</th>";
    }
    if (plan.footnotes) {
        out += "<th class='zul-RM-commplan-amplification'>&nbsp;</th>";
    }
    out += "</tr>";
}

// The height of the rotated headings follows the longest shortened caption of this chunk only.
void WriteEmconHead(std::string& out, const EmconTable& table, std::size_t a, std::size_t b)
{
    std::vector<std::string> shortened;
    for (std::size_t i = a; i < b; ++i) {
        shortened.push_back(Shortened(table.header[i]));
    }
    const std::string opening = RotatedHeadingOpening(LongestText(shortened, 0, shortened.size()), true);
    out += "<thead><tr>";
    // Every row still begins with the unit cell, even in a later chunk, so that cell gets an empty
    // rotated heading here.
    if (a > 0) {
        out += opening + "></span></div></th>";
    }
    for (const std::string& caption : shortened) {
        out += RotatedHeading(opening, caption);
    }
    out += "</tr>";
    if (!table.secondHeader.empty()) {
        const std::string& corner = table.secondHeader[0];
        out += "<tr><th style='text-align: right;'" + sheetText(corner) + "</th>";
        // Starts at max(a, 1) because column 0 is the corner cell already written; entries beyond
        // secondHeader's end are skipped.
        for (std::size_t j = std::max<std::size_t>(a, 1); j < b && j < table.secondHeader.size(); ++j) {
            out += "<th class='zul-RM-duty-ampification'><div" + sheetText(table.secondHeader[j]) +
                   "</div></th>";
        }
        out += "</tr>";
    }
    out += "</thead>";
}

// number sets the row colour, so colours run on across pieces. Data columns start at max(a, 1) so
// the unit in row[0] is not written twice. The reference cell is added only when the table has
// notes, the row has entries past b and its last entry is not "-".
void WriteEmconRow(std::string& out, const EmconTable& table, const std::vector<std::string>& row,
                   std::size_t number, std::size_t a, std::size_t b, TextMarks& marks)
{
    out += number % 2 == 1 ? "<tr class='zul-RM-odd'>" : "<tr class='zul-RM-even'>";
    const std::string unit = row.empty() ? std::string() : row[0];
    out += "<td class='zul-pdf-duty-header-column emcon zul-pdf-duty-header-without-explanation'" +
           sheetText(unit, marks.Marking(escapeSheetHtml)) + "</td>";
    for (std::size_t i = std::max<std::size_t>(a, 1); i < b; ++i) {
        const std::string cell = i < row.size() ? row[i] : std::string();
        out += "<td class='zul-pdf-table-cell zul-RM-duty-cell'" +
               (cell.empty() ? std::string(">&nbsp") : sheetText(cell)) + "</td>";
    }
    if (!table.notes.empty() && row.size() > b && row.back() != "-") {
        out += "<td class='zul-RM-ampn-index-column-th'" + sheetText(row.back()) + "</td>";
    }
    out += "</tr>";
}

} // namespace

std::string RotatedHeadingOpening(std::size_t longest, bool emcon)
{
    // Example: a longest caption of 10 gives 16 + 8 * 10 = 96 px, kept for a duty table (least 90)
    // but raised to 120 for emission control. A longest caption of 40 gives 336, cut to 300.
    const std::size_t least = emcon ? 120 : 90;
    const std::size_t height =
        std::clamp(kHeadingPadding + kHeadingCharacterWidth * longest, least, kTallestHeading);
    const std::string kind = emcon ? " emcon" : "";
    // The span is 10 px shorter than the cell. The string stops inside the span's start tag, which
    // the caller closes.
    return "<th class='zul-RM-rotate-header" + kind + "' style='height:" + std::to_string(height) +
           "px'><div class='zul-RM-rotate-header-div'><span class='zul-RM-rotate-header-span" + kind +
           "' style='width:" + std::to_string(height - 10) + "px'";
}

std::string RotatedHeading(const std::string& opening, const std::string& text)
{
    return opening + sheetText(text) + "</th>";
}

// Counts code points over [a, b), clipped to the vector's size; it yields 0 for an empty range.
std::size_t LongestText(const std::vector<std::string>& texts, std::size_t a, std::size_t b)
{
    std::size_t longest = 0;
    for (std::size_t i = a; i < b && i < texts.size(); ++i) {
        longest = std::max(longest, codePointCount(texts[i]));
    }
    return longest;
}

void WriteNoteHtml(std::string& out, const std::string& reference, const std::string& text, TextMarks& marks)
{
    // A note in a right-to-left script reads, reference first, from the right.
    const std::string note = reference + " " + text;
    out += "<div class='zul-RM-footnote-amplification'" +
           sheetText(note, marks.Marking(escapeHtmlBreakable), marks.Marking(escapeHtml)) + "</div>";
}

// Only column 1 gets the mark, and only when the plan has a priority note.
std::string PriorityMark(const ComPlan& plan, std::size_t column)
{
    return column == 1 && plan.priorityNote ? "<sup>1)</sup>" : "";
}

std::string ComPlanCaptionHtml(const ComPlan& plan, std::size_t column)
{
    // at() throws std::out_of_range for a column past the header.
    return escapeHtml(plan.header.at(column)) + PriorityMark(plan, column);
}

std::vector<std::pair<std::size_t, std::size_t>> ColumnChunks(std::size_t n, std::size_t limit)
{
    // A limit of 0 means no limit. An empty table with a limit gives the single chunk {0, 0}.
    if (limit == 0 || n <= limit) {
        return {{0, n}};
    }
    const std::size_t chunks = (n + limit - 1) / limit;
    // The columns are spread evenly over the fewest chunks. Example: 20 columns with limit 9 need
    // 3 chunks of width 7, giving [0,7), [7,14) and [14,20) rather than 9, 9 and 2.
    const std::size_t width = (n + chunks - 1) / chunks;
    std::vector<std::pair<std::size_t, std::size_t>> result;
    for (std::size_t a = 0; a < n; a += width) {
        result.emplace_back(a, std::min(n, a + width));
    }
    return result;
}

void WriteComPlanHtml(std::string& out, const ComPlan& plan, TextMarks& marks, const std::string& lead)
{
    // Column 0 is printed only when the plan has an anti-jam heading row.
    const std::size_t first = plan.antiJamHeader.empty() ? 1 : 0;
    // columns is at least 1, and perLine is indexed by i - first, which stays below it.
    const std::size_t columns = plan.header.size() > first ? plan.header.size() - first : 1;
    // A plan longer than a sheet goes in pieces, each with the heading rows and whole rows; the
    // columns share the width evenly for the estimate.
    const std::vector<std::size_t> perLine = CharactersPerLine(std::vector<std::size_t>(columns, 1));
    std::vector<std::size_t> heights;
    for (const auto& row : plan.rows) {
        std::size_t lines = 1;
        for (std::size_t i = first; i < plan.header.size() && i < row.size(); ++i) {
            lines = std::max(lines, Lines(row[i], perLine[i - first]));
        }
        heights.push_back(lines * kLineHeight + kRowPadding);
    }
    // Every row may start a piece, since plan rows have no spanning cells.
    std::vector<std::size_t> starts = PieceStarts(heights, std::vector<bool>(heights.size(), true));
    // The end sentinel lets each piece run over [starts[piece], starts[piece + 1]).
    starts.push_back(plan.rows.size());
    std::string title = lead;
    for (std::size_t piece = 0; piece + 1 < starts.size(); ++piece) {
        out += "<div class='zul-RM-body zul-RM-table zul-pdf-nopagebreak'>" + std::exchange(title, {}) +
               "<table class='zul-pdf-nopagebreak'><thead>";
        if (!plan.antiJamHeader.empty()) {
            WriteComPlanHeaderRow(out, plan, &plan.antiJamHeader, first);
        }
        WriteComPlanHeaderRow(out, plan, nullptr, first);
        out += "</thead><tbody>";
        for (std::size_t r = starts[piece]; r < starts[piece + 1]; ++r) {
            const auto& row = plan.rows[r];
            // Counting from 0 here, the first row gets the odd class.
            out += r % 2 == 0 ? "<tr class='zul-RM-complan-row zul-RM-odd'>"
                              : "<tr class='zul-RM-complan-row zul-RM-even'>";
            for (std::size_t i = first; i < plan.header.size() && i < row.size(); ++i) {
                // A cell beginning in a right-to-left script reads right to left, word by word. The
                // first three columns are white on grey.
                const std::string& text = row[i];
                const Ink ink = i <= 2 ? kWhiteInk : Ink{};
                out += std::string(i <= 2 ? "<td class='zul-pdf-complan-header-column'" : "<td") +
                       sheetText(text, marks.Marking(escapeHtmlBreakable, ink),
                                 marks.Marking(escapeSheetHtml, ink));
                out += "</td>";
            }
            if (plan.footnotes) {
                // The amplification reference is the entry just past the captioned columns; a
                // shorter row gets an empty cell.
                const std::string reference = plan.header.size() < row.size() ? row[plan.header.size()] : "";
                out += "<td class='zul-RM-commplan-amplification'" + sheetText(reference) + "</td>";
            }
            out += "</tr>";
        }
        out += "</tbody></table></div>";
    }
    for (const TableNote& note : plan.notes) {
        WriteNoteHtml(out, note.reference, note.text, marks);
    }
}

void WriteEmconTableHtml(std::string& out, const EmconTable& table, const std::string& sectionNumber,
                         int columnLimit, TextMarks& marks, const std::string& lead)
{
    std::string first = lead;
    // A negative limit is treated as 0, giving one chunk of all columns.
    const auto chunks = ColumnChunks(table.header.size(), static_cast<std::size_t>(std::max(columnLimit, 0)));
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        const auto [a, b] = chunks[c];
        if (c > 0) {
            // The caption goes into the chunk's first block, on the sheet of its table.
            first += std::string("<div class='zul-RM-continue emcon'>") + kContinuationCaption + "</div>";
        }
        // A table without rows still prints its heading rows, with the lead.
        if (table.rows.empty()) {
            out += "<div class='zul-RM-body zul-pdf-table zul-pdf-nopagebreak'>" + std::exchange(first, {}) +
                   "<table class='zul-pdf-nopagebreak'>";
            WriteEmconHead(out, table, a, b);
            out += "</table></div>";
            continue;
        }
        // Only the chunk that starts at column 0 carries the plan's number and name; later chunks
        // get an empty title block.
        const std::string title =
            a == 0 ? sectionNumber + "." + table.planNumber + " " + table.planName : std::string();
        for (std::size_t start = 0; start < table.rows.size(); start += kRowsPerPrintTable) {
            // Each printed piece keeps its heading rows on its sheet, the first the section's title.
            out += "<div class='zul-RM-body zul-pdf-table zul-pdf-nopagebreak'>" + std::exchange(first, {}) +
                   "<div class='zul-RM-title-lv2 zul-RM-title-lv2-emcon-margin'" +
                   sheetText(title, marks.Marking(escapeHtmlBreakable, kTitleInk)) +
                   "</div><table class='zul-pdf-nopagebreak'>";
            WriteEmconHead(out, table, a, b);
            out += "<tbody>";
            for (std::size_t r = start; r < std::min(table.rows.size(), start + kRowsPerPrintTable); ++r) {
                WriteEmconRow(out, table, table.rows[r], r + 1, a, b, marks);
            }
            out += "</tbody></table></div>";
        }
    }
    for (const TableNote& note : table.notes) {
        // The references are printed with their marks removed.
        WriteNoteHtml(out, WithoutMarks(note.reference), note.text, marks);
    }
}

} // namespace TealProxy::ReadMode
