// The texts the emission-control handler keys its matrix by: equipment column keys (a sort key
// per equipment number, so that columns follow the tens digit and three-digit numbers follow the
// two-digit ones of the same tens digit) and the raw cells "plan letters value".
#pragma once

#include <optional>
#include <string>

namespace TealProxy::ReadMode {

// "" for "", "100"+N for one character, N[0]+"0"+N for two, N[1]+N for more ("5" gives "1005",
// "12" gives "1012", "130" gives "3130").
std::string EmconColumnKey(const std::string& number);
// The number a key stands for; "" for a key shorter than 4 characters.
std::string EmconColumnNumber(const std::string& key);
// Key order: the empty key first, then by the value of the leading digits, then byte-wise.
bool EmconColumnKeyLess(const std::string& a, const std::string& b);

// A raw cell split into the plan position, index letters, equipment number (without leading
// zeros) and status. Nothing when the cell does not have that form.
struct EmconCell
{
    std::string plan;
    std::string letters;
    std::string number;
    std::string status;
};
std::optional<EmconCell> SplitEmconCell(const std::string& cell);

} // namespace TealProxy::ReadMode
