// The builder's last step for every table: even rows, no empty columns or rows, notes of a table
// without captions as free-text fields.
#include "readmode/parser/ReadModeBuilder.h"

#include <algorithm>

namespace TealProxy::ReadMode {

namespace {

// Pads every row to the longest. A position under a cell whose row span still covers it is a
// covered cell, so a writer never draws a cell there.
void PadRows(Table& table)
{
    std::size_t width = 0;
    for (const auto& row : table.rows) {
        width = std::max(width, row.size());
    }
    std::vector<std::size_t> coveredUntil(width, 0); // row index + 1 up to which a span covers
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        TableRow& row = table.rows[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (row[c].span() > 1) {
                coveredUntil[c] = std::max(coveredUntil[c], r + static_cast<std::size_t>(row[c].span()));
            }
        }
        while (row.size() < width) {
            row.push_back(coveredUntil[row.size()] > r ? TableCell::Covered() : TableCell());
        }
    }
}

} // namespace

bool ReadModeBuilder::isEmptyCell(const TableCell& cell) const
{
    return cell.covered || isEmptyValue(cell.value);
}

void ReadModeBuilder::addTable(std::unique_ptr<Table> table, Section& section) const
{
    PadRows(*table);
    const std::size_t columns = table->rows.empty() ? 0 : table->rows.front().size();
    for (std::size_t c = columns; c-- > 0;) {
        bool empty = std::all_of(table->rows.begin(), table->rows.end(),
                                 [&](const TableRow& row) { return c >= row.size() || isEmptyCell(row[c]); });
        if (!empty) {
            continue;
        }
        for (auto& row : table->rows) {
            if (c < row.size()) {
                row.erase(row.begin() + static_cast<std::ptrdiff_t>(c));
            }
        }
        if (c < table->header.size()) {
            table->header.erase(table->header.begin() + static_cast<std::ptrdiff_t>(c));
        }
    }
    for (std::size_t r = table->rows.size(); r-- > 0;) {
        const TableRow& row = table->rows[r];
        bool empty = std::all_of(row.begin(), row.end(), [&](const TableCell& cell) {
            return !cell.covered && isEmptyValue(cell.value);
        });
        if (empty) {
            table->rows.erase(table->rows.begin() + static_cast<std::ptrdiff_t>(r));
        }
    }
    if (!table->header.empty()) {
        if (!table->rows.empty()) {
            section.contents.push_back(std::move(table));
        }
        return;
    }
    for (const auto& note : table->notes) {
        section.contents.push_back(std::make_unique<WideField>(table->amplificationCaption, note.text));
    }
}

} // namespace TealProxy::ReadMode
