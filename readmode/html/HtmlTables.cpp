// The generator's tables: plain tables and the duty matrix split into column chunks (and the duty
// matrix into tables of 40 rows), the two plans through their writers.
#include "readmode/html/HtmlGenerator.h"
#include "readmode/html/PlanHtml.h"
#include "readmode/model/DutyTable.h"
#include "readmode/text/HtmlText.h"

#include <algorithm>

namespace TealProxy::ReadMode {

namespace {

// Most columns of a plain table in one chunk.
constexpr std::size_t kTableColumnLimit = 9;

// The escaped cell text with a break opportunity after every hyphen, so long coded values wrap.
std::string WithHyphenBreaks(const std::string& text)
{
    std::string out;
    for (char c : escapeHtml(text)) {
        out += c;
        if (c == '-') {
            out += "<wbr>";
        }
    }
    return out;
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
// caption before every chunk but the first), then the notes.
template <typename WriteChunk>
void WriteInChunks(std::string& out, std::size_t columns, std::size_t limit,
                   const std::vector<TableNote>& notes, WriteChunk write)
{
    const auto chunks = ColumnChunks(columns, limit);
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        if (c > 0) {
            out += std::string("<div class='zul-RM-continue'>") + kContinuationCaption + "</div>";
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
    WriteInChunks(page_, table.header.size(), kTableColumnLimit, table.notes,
                  [&](std::size_t a, std::size_t b, bool split) { tableChunk(table, a, b, split); });
}

void HtmlGenerator::tableChunk(const ReadMode::Table& table, std::size_t a, std::size_t b, bool split)
{
    const std::size_t n = table.header.size();
    const bool notesColumn = !table.notes.empty() && b == n;
    page_ += "<div class='zul-RM-body zul-pdf-table'><table class='";
    page_ += table.rows.size() < 5 ? "zul-pdf-nopagebreak'>" : "'>";
    page_ += "<thead><tr>";
    if (split) {
        page_ += "<th class='zul-RM-rowid'></th>";
    }
    for (std::size_t i = a; i < b; ++i) {
        page_ += "<th>" + escapeHtml(table.header[i]) + "</th>";
    }
    if (notesColumn) {
        page_ += "<th class='zul-RM-ampn-index-column-th'>&nbsp;";
    }
    page_ += "</tr></thead><tbody>";

    // The colour changes with each group of rows that spanned cells hold together.
    bool odd = false;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const TableRow& row = table.rows[r];
        if (!row.empty() && row[0]) {
            odd = !odd;
        }
        page_ += odd ? "<tr class='zul-RM-odd'>" : "<tr class='zul-RM-even'>";
        if (split) {
            page_ += "<td class='zul-RM-rowid'>" + std::to_string(r + 1) + "</td>";
        }
        for (std::size_t i = a; i < b && i < row.size(); ++i) {
            if (row[i]) {
                page_ += "<td" + RowSpan(*row[i]) + ">" + WithHyphenBreaks(row[i]->value) + "</td>";
            }
        }
        if (notesColumn) {
            if (row.size() <= n) {
                page_ += "<td class='zul-RM-ampn-index-column-th'></td>";
            } else if (row[n]) {
                page_ += "<td class='zul-RM-ampn-index-column-th'" + RowSpan(*row[n]) + ">" +
                         escapeHtml(row[n]->value) + "</td>";
            }
        }
        page_ += "</tr>";
    }
    page_ += "</tbody></table></div>";
}

void HtmlGenerator::DutyTable(const ReadMode::DutyTable& table)
{
    WriteInChunks(page_, table.header.size(), static_cast<std::size_t>(options_.maxColDut()), table.notes,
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
    for (std::size_t i = a; i < b; ++i) {
        page_ += "<th class='zul-RM-rotate-header'><div class='zul-RM-rotate-header-div'><span "
                 "class='zul-RM-rotate-header-span'>" +
                 escapeHtml(table.header[i]) + "</th>";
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
        page_ += "<div class='zul-RM-body zul-pdf-table'><table class='zul-pdf-nopagebreak'>";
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
    WriteEmconTableHtml(page_, table, sectionNumber_, options_.maxColDut());
}

void HtmlGenerator::ComPlan(const ReadMode::ComPlan& plan)
{
    WriteComPlanHtml(page_, plan);
}

} // namespace TealProxy::ReadMode
