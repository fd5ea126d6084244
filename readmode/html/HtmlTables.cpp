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

// The cell's direction and text with its breaks, marked; text holding right-to-left letters word by
// word.
std::string WithBreaks(const std::string& text, TextMarks& marks)
{
    return sheetText(text, marks.Marking(escapeHtmlBreakable));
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
                   const std::vector<TableNote>& notes, TextMarks& marks, WriteChunk write)
{
    const auto chunks = ColumnChunks(columns, limit);
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        if (c > 0) {
            lead += std::string("<div class='zul-RM-continue'>") + kContinuationCaption + "</div>";
        }
        write(chunks[c].first, chunks[c].second, chunks.size() > 1);
    }
    for (const TableNote& note : notes) {
        WriteNoteHtml(out, note.reference, note.text, marks);
    }
}

} // namespace

void HtmlGenerator::Table(const ReadMode::Table& table)
{
    closeKeep();
    const std::vector<std::size_t> shares = ColumnShares(table);
    const std::vector<std::size_t> pageStarts = PrintPageStarts(table, shares);
    WriteInChunks(page_, pendingTitle_, table.header.size(), kTableColumnLimit, table.notes, marks_,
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
        head += "<th" + sheetText(table.header[i]) + "</th>";
    }
    if (notesColumn) {
        head += "<th class='zul-RM-ampn-index-column-th'>&nbsp;";
    }
    head += "</tr></thead><tbody>";

    // The colour changes with each group of rows that spanned cells hold together.
    bool odd = false;
    std::size_t nextPage = 0;
    std::size_t pieceStart = 0;
    std::size_t pieceEnd = table.rows.size();
    // The cell each column's rows below it are covered by, with its row.
    std::vector<std::pair<const TableCell*, std::size_t>> owners(n + 1, {nullptr, 0});
    // A spanning cell is cut at its piece's end; a piece that starts inside a set's rows (a set
    // taller than a sheet) repeats the set's spanning cells in its first row.
    const auto cell = [&](const TableRow& row, std::size_t r, std::size_t i, const std::string& opening) {
        const TableCell* owner = &row[i];
        std::size_t from = r;
        if (row[i].covered) {
            if (r != pieceStart || owners[i].first == nullptr) {
                return;
            }
            owner = owners[i].first;
            from = owners[i].second;
        } else {
            owners[i] = {&row[i], r};
        }
        const std::size_t span =
            std::min(from + static_cast<std::size_t>(std::max(owner->span(), 1)), pieceEnd) - r;
        const bool note = i == n;
        page_ += opening + (span > 1 ? " rowspan=\"" + std::to_string(span) + "\"" : std::string()) +
                 (note ? sheetText(owner->value, escapeHtml) : WithBreaks(owner->value, marks_)) + "</td>";
    };
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        if (nextPage < pageStarts.size() && pageStarts[nextPage] == r) {
            // Each printed piece keeps its heading row, and the first the section's title.
            if (nextPage > 0) {
                page_ += "</tbody></table></div>";
            }
            page_ += "<div class='zul-RM-body zul-pdf-table zul-pdf-nopagebreak'>" + takeTitles() + head;
            ++nextPage;
            pieceStart = r;
            pieceEnd = nextPage < pageStarts.size() ? pageStarts[nextPage] : table.rows.size();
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
            cell(row, r, i, "<td");
        }
        if (notesColumn) {
            if (row.size() <= n) {
                page_ += "<td class='zul-RM-ampn-index-column-th'></td>";
            } else {
                cell(row, r, n, "<td class='zul-RM-ampn-index-column-th'");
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
    closeKeep();
    WriteInChunks(page_, pendingTitle_, table.header.size(), static_cast<std::size_t>(options_.maxColDut()),
                  table.notes, marks_,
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
        page_ += RotatedHeading(opening, table.header[i]);
    }
    page_ += "</tr>";
    if (!table.notes.empty()) {
        page_ += "<tr>";
        if (split) {
            page_ += "<th class='zul-RM-rowid'></th>";
        }
        const std::string corner = EntryOrEmpty(table.secondHeader, 0);
        page_ += "<th style='text-align: right;'" + sheetText(corner) + "</th>";
        for (std::size_t j = std::max<std::size_t>(a, 1); j < b; ++j) {
            const std::string references = EntryOrEmpty(table.secondHeader, j);
            page_ += "<th class='zul-RM-duty-ampification'><div" + sheetText(references) + "</div></th>";
        }
        page_ += "</tr>";
    }
    page_ += "</thead>";
}

void HtmlGenerator::dutyChunk(const ReadMode::DutyTable& table, std::size_t a, std::size_t b, bool split)
{
    const std::string dutyCell =
        options_.ShowItems != 0
            ? "<td class='zul-pdf-duty-header-column zul-pdf-duty-header-with-explanation'"
            : "<td class='zul-pdf-duty-header-column zul-pdf-duty-header-without-explanation'";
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
                const std::string duty = EntryOrEmpty(row, 0);
                page_ += dutyCell + sheetText(duty, marks_.Marking(escapeSheetHtml)) + "</td>";
                for (std::size_t i = std::max<std::size_t>(a, 1); i < b; ++i) {
                    const std::string cell = EntryOrEmpty(row, i);
                    page_ += "<td class='zul-pdf-table-cell zul-RM-duty-cell'" +
                             (cell.empty() ? std::string(">&nbsp") : sheetText(cell)) + "</td>";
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
    closeKeep();
    WriteEmconTableHtml(page_, table, sectionNumber_, options_.maxColDut(), marks_, takeTitles());
}

void HtmlGenerator::ComPlan(const ReadMode::ComPlan& plan)
{
    closeKeep();
    WriteComPlanHtml(page_, plan, marks_, takeTitles());
}

} // namespace TealProxy::ReadMode
