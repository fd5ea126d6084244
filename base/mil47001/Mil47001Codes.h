// Result codes of the MIL-STD-2045-47001 records and codec: named constants and the table of
// {code, name, text, header field} rows used to report them.
#pragma once

#include "base/mil47001/Mil47001ResultRows.h"

#include <span>

namespace Mil47001 {

// Every operation returns 0 or one of these codes. 10006 is returned by the message standard
// version setter but has no row in the table.
enum Mil47001Code : int
{
    MIL47001_OK = 0,
    MIL47001_P_BAD_MESSAGE_STANDARD_VERSION = 10006,
#define MIL47001_ENUM_ROW(code, name, text, field) name = (code),
    MIL47001_RESULT_ROWS(MIL47001_ENUM_ROW)
#undef MIL47001_ENUM_ROW
};

struct Mil47001ResultRow
{
    int code;
    const char* name;
    const char* text;
    int field; // the header field the code concerns, 0 when none
};

// All 142 rows in table order.
std::span<const Mil47001ResultRow> Mil47001ResultTable();

// The row of a code, or null for a code without a row (such as 10006).
const Mil47001ResultRow* FindMil47001Result(int code);

// The text of a code; "Unknown error" (the text of row 0) for a code without a row.
const char* Mil47001ResultText(int code);

} // namespace Mil47001
