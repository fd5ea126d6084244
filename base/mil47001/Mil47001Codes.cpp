/*
 * Builds one constant table of result rows from the row-list macro, with the unknown-error row
 * first. Lookups are a linear scan over that table.
 */
#include "base/mil47001/Mil47001Codes.h"

#include <array>

namespace Mil47001 {

namespace {

// #name turns the constant into its name string, and a null text falls back to that name.
#define MIL47001_TABLE_ROW(code, name, text, field)                                                          \
    Mil47001ResultRow{(code), #name, (text) ? (text) : #name, (field)},

// Row 0 comes first so that Mil47001ResultText can use front() as its fallback.
constexpr std::array kRows{Mil47001ResultRow{0, "ERROR_UNKNOWN", "Unknown error", 0},
                           MIL47001_RESULT_ROWS(MIL47001_TABLE_ROW)};

#undef MIL47001_TABLE_ROW

} // namespace

std::span<const Mil47001ResultRow> Mil47001ResultTable()
{
    return kRows;
}

const Mil47001ResultRow* FindMil47001Result(int code)
{
    for (const auto& row : kRows) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

const char* Mil47001ResultText(int code)
{
    const Mil47001ResultRow* row = FindMil47001Result(code);
    return row ? row->text : kRows.front().text;
}

} // namespace Mil47001
