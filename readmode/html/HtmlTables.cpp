// The generator's tables: plain tables and the duty matrix split into column chunks, the duty
// matrix into tables of 40 rows and plain tables into pieces of about a third of a sheet, each piece
// with its heading row; the two plans through their writers.
#include "readmode/html/HtmlGenerator.h"
#include "readmode/html/PlanHtml.h"
#include "readmode/html/PrintEstimate.h"
#include "readmode/model/DutyTable.h"
#include "readmode/text/CodePoints.h"
#include "readmode/text/HtmlText.h"

#include <algorithm>

namespace TealProxy::ReadMode {

namespace {

// Most columns of a plain table in one chunk.
constexpr std::size_t kTableColumnLimit = 9;

// Characters of an unbroken run after which a cell may break its line.
constexpr std::size_t kLongestUnbrokenRun = 16;

// The escaped cell text with a break opportunity after every hyphen and inside every long unbroken
// run of characters, so that long coded values and designators wrap in their column instead of
// pushing the later columns off the sheet, and after every space of right-to-left text. Breaks fall
// only between whole characters.
std::string WithBreaks(const std::string& text)
{
    std::string out;
    std::string piece;
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool startsCharacter = (c & 0xC0U) != 0x80U;
        if (startsCharacter && run >= kLongestUnbrokenRun) {
            out += escapeHtml(piece) + "<wbr>";
            piece.clear();
            run = 0;
        }
        piece += text[i];
        if (c == ' ' || c == '\n' || c == '\t') {
            run = 0;
        } else if (c == '-') {
            out += escapeHtml(piece) + "<wbr>";
            piece.clear();
            run = 0;
        } else if (startsCharacter) {
            ++run;
        }
    }
    out += escapeHtml(piece);
    return hasRightToLeft(text) ? breakAfterSpaces(out) : out;
}

// Each captioned column's share of the table's width: its longest text (at least its caption's
// longest word), within bounds, so that every printed piece of the table gets the same columns and
// no long value starves the others.
std::vector<std::size_t> ColumnShares(const ReadMode::Table& table)
{
    constexpr std::size_t kLeast = 3;
    constexpr std::size_t kMost = 60;
    std::vector<std::size_t> shares(table.header.size(), kLeast);
    for (std::size_t i = 0; i < shares.size(); ++i) {
        std::size_t word = 0;
        for (char c : table.header[i] + " ") {
            word = c == ' ' ? (shares[i] = std::max(shares[i], word), 0) : word + 1;
        }
    }
    for (const TableRow& row : table.rows) {
        for (std::size_t i = 0; i < row.size() && i < shares.size(); ++i) {
            if (!row[i].covered) {
                shares[i] = std::max(shares[i], LongestLine(row[i].value));
            }
        }
    }
    for (std::size_t& share : shares) {
        share = std::min(share, kMost);
    }
    return shares;
}

// The first row of each printed piece of the table: never inside a set whose cells span rows. Each
// column is as wide as its share of the body.
std::vector<std::size_t> PrintPageStarts(const ReadMode::Table& table, const std::vector<std::size_t>& shares)
{
    const std::vector<std::size_t> perLine = CharactersPerLine(shares);
    std::vector<std::size_t> heights;
    std::vector<bool> breakable;
    for (const TableRow& row : table.rows) {
        std::size_t lines = 1;
        bool whole = true;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (row[i].covered) {
                whole = false;
            } else if (i < perLine.size()) {
                lines = std::max(lines, Lines(row[i].value, perLine[i]));
            }
        }
        heights.push_back(lines * kLineHeight + kRowPadding);
        breakable.push_back(whole);
    }
    return PieceStarts(heights, breakable);
}

std::string RowSpan(const TableCell& cell)
{
    return cell.span() > 1 ? " rowspan=\"" + std::to_string(cell.span()) + "\"" : std::string();
}

const char* RowClass(std::size_t number)
{
    return number % 2 == 1 ? "<tr class='zul-RM-odd'>" : "<tr class='zul-RM-even'>";
}

std::string EntryOrEmpty(const std::vector<std::string>& entries, std::size_t i)
{
    return i < entries.size() ? entries[i] : std::string();
}

// Writes the columns in chunks of at most limit (write(a, b, split) per chunk, a continuation
// caption before every chunk but the first), then the notes. The caption goes into lead, the text
// the chunk's first block takes in, so that it never stands alone at the foot of a sheet.
template <typename WriteChunk>
void WriteInChunks(std::string& out, std::string& lead, std::size_t columns, std::size_t limit,
                   const std::vector<TableNote>& notes, WriteChunk write)
{
    const auto chunks = ColumnChunks(columns, limit);
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        if (c > 0) {
            lead += std::string("<div class='zul-RM-continue'>") + kContinuationCaption + "</div>";
        }
        write(chunks[c].first, chunks[c].second, chunks.size() > 1);
    }
    for (const TableNote& note : notes) {
        WriteNoteHtml(out, note.reference, note.text);
    }
}

} // namespace

void HtmlGenerator::Table(const ReadMode::Table& table)
{
    const std::vector<std::size_t> shares = ColumnShares(table);
    const std::vector<std::size_t> pageStarts = PrintPageStarts(table, shares);
    WriteInChunks(page_, pendingTitle_, table.header.size(), kTableColumnLimit, table.notes,
                  [&](std::size_t a, std::size_t b, bool split) {
                      tableChunk(table, a, b, split, shares, pageStarts);
                  });
}

void HtmlGenerator::tableChunk(const ReadMode::Table& table, std::size_t a, std::size_t b, bool split,
                               const std::vector<std::size_t>& shares,
                               const std::vector<std::size_t>& pageStarts)
{
    const std::size_t n = table.header.size();
    const bool notesColumn = !table.notes.empty() && b == n;
    std::string head = "<table class='";
    head += table.rows.size() < 5 ? "zul-pdf-nopagebreak'>" : "'>";
    // The same column widths in every piece.
    std::size_t total = 0;
    for (std::size_t i = a; i < b; ++i) {
        total += shares[i];
    }
    head += split ? "<colgroup><col>" : "<colgroup>";
    for (std::size_t i = a; i < b; ++i) {
        head +=
            "<col style='width:" + std::to_string(100 * shares[i] / std::max<std::size_t>(1, total)) + "%'>";
    }
    head += "</colgroup><thead><tr>";
    if (split) {
        head += "<th class='zul-RM-rowid'></th>";
    }
    for (std::size_t i = a; i < b; ++i) {
        head += "<th>" + escapeHtml(table.header[i]) + "</th>";
    }
    if (notesColumn) {
        head += "<th class='zul-RM-ampn-index-column-th'>&nbsp;";
    }
    head += "</tr></thead><tbody>";

    // The colour changes with each group of rows that spanned cells hold together.
    bool odd = false;
    std::size_t nextPage = 0;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        if (nextPage < pageStarts.size() && pageStarts[nextPage] == r) {
            // Each printed piece keeps its heading row, and the first the section's title.
            if (nextPage > 0) {
                page_ += "</tbody></table></div>";
            }
            page_ += "<div class='zul-RM-body zul-pdf-table zul-pdf-nopagebreak'>" + takeTitles() + head;
            ++nextPage;
        }
        const TableRow& row = table.rows[r];
        if (!row.empty() && !row[0].covered) {
            odd = !odd;
        }
        page_ += odd ? "<tr class='zul-RM-odd'>" : "<tr class='zul-RM-even'>";
        if (split) {
            page_ += "<td class='zul-RM-rowid'>" + std::to_string(r + 1) + "</td>";
        }
        for (std::size_t i = a; i < b && i < row.size(); ++i) {
            if (!row[i].covered) {
                page_ += "<td" + RowSpan(row[i]) + ">" + WithBreaks(row[i].value) + "</td>";
            }
        }
        if (notesColumn) {
            if (row.size() <= n) {
                page_ += "<td class='zul-RM-ampn-index-column-th'></td>";
            } else if (!row[n].covered) {
                page_ += "<td class='zul-RM-ampn-index-column-th'" + RowSpan(row[n]) + ">" +
                         escapeHtml(row[n].value) + "</td>";
            }
        }
        page_ += "</tr>";
    }
    if (table.rows.empty()) {
        page_ += "<div class='zul-RM-body zul-pdf-table zul-pdf-nopagebreak'>" + takeTitles() + head;
    }
    page_ += "</tbody></table></div>";
}

void HtmlGenerator::DutyTable(const ReadMode::DutyTable& table)
{
    WriteInChunks(page_, pendingTitle_, table.header.size(), static_cast<std::size_t>(options_.maxColDut()),
                  table.notes,
                  [&](std::size_t a, std::size_t b, bool split) { dutyChunk(table, a, b, split); });
}

void HtmlGenerator::dutyHead(const ReadMode::DutyTable& table, std::size_t a, std::size_t b, bool split)
{
    page_ += "<thead><tr>";
    if (split) {
        page_ += "<th class='zul-RM-rowid'></th>";
        if (a > 0) {
            page_ += "<th> </th>";
        }
    }
    const std::string opening = RotatedHeadingOpening(LongestText(table.header, a, b), false);
    for (std::size_t i = a; i < b; ++i) {
        page_ += opening + escapeHtml(table.header[i]) + "</th>";
    }
    page_ += "</tr>";
    if (!table.notes.empty()) {
        page_ += "<tr>";
        if (split) {
            page_ += "<th class='zul-RM-rowid'></th>";
        }
        page_ +=
            "<th style='text-align: right;'>" + escapeHtml(EntryOrEmpty(table.secondHeader, 0)) + "</th>";
        for (std::size_t j = std::max<std::size_t>(a, 1); j < b; ++j) {
            page_ += "<th class='zul-RM-duty-ampification'><div>" +
                     escapeHtml(EntryOrEmpty(table.secondHeader, j)) + "</div></th>";
        }
        page_ += "</tr>";
    }
    page_ += "</thead>";
}

void HtmlGenerator::dutyChunk(const ReadMode::DutyTable& table, std::size_t a, std::size_t b, bool split)
{
    const char* dutyCell =
        options_.ShowItems != 0
            ? "<td class='zul-pdf-duty-header-column zul-pdf-duty-header-with-explanation'>"
            : "<td class='zul-pdf-duty-header-column zul-pdf-duty-header-without-explanation'>";
    std::size_t start = 0;
    do {
        const std::size_t end = std::min(table.rows.size(), start + kRowsPerPrintTable);
        // Each printed piece keeps its heading rows on its sheet, the first the section's title.
        page_ += "<div class='zul-RM-body zul-pdf-table zul-pdf-nopagebreak'>" + takeTitles() +
                 "<table class='zul-pdf-nopagebreak'>";
        dutyHead(table, a, b, split);
        if (start < end) {
            page_ += "<tbody>";
            for (std::size_t r = start; r < end; ++r) {
                const auto& row = table.rows[r];
                page_ += RowClass(r + 1);
                if (split) {
                    page_ += "<td class='zul-RM-rowid'>" + std::to_string(r + 1) + "</td>";
                }
                page_ += dutyCell + escapeHtml(EntryOrEmpty(row, 0)) + "</td>";
                for (std::size_t i = std::max<std::size_t>(a, 1); i < b; ++i) {
                    const std::string cell = EntryOrEmpty(row, i);
                    page_ += "<td class='zul-pdf-table-cell zul-RM-duty-cell'>" +
                             (cell.empty() ? std::string("&nbsp") : escapeHtml(cell)) + "</td>";
                }
                page_ += "</tr>";
            }
            page_ += "</tbody>";
        }
        page_ += "</table></div>";
        start = end;
    } while (start < table.rows.size());
}

void HtmlGenerator::EmconTable(const ReadMode::EmconTable& table)
{
    WriteEmconTableHtml(page_, table, sectionNumber_, options_.maxColDut(), takeTitles());
}

void HtmlGenerator::ComPlan(const ReadMode::ComPlan& plan)
{
    WriteComPlanHtml(page_, plan, takeTitles());
}

} // namespace TealProxy::ReadMode
