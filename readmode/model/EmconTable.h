// The emission-control matrix of one plan of an OPTASK EW message as a model node: one row per unit
// (index letters), one column per equipment (index number), the radiation status in each cell.
// Filled by the emission-control handler; texts are plain model text.
#pragma once

#include "readmode/model/Model.h"

#include <string>
#include <vector>

namespace TealProxy::ReadMode {

class EmconTable : public Node
{
public:
    void accept(Visitor& visitor) const override { visitor.EmconTable(*this); }

    // An empty corner caption, then one caption per equipment column.
    std::vector<std::string> header;
    // An amplification header row; this handler leaves it empty.
    std::vector<std::string> secondHeader;
    // Per unit: caption, one cell per equipment column ("-" when empty) and, when the plan has
    // amplification notes, one more cell followed by the row's note reference when it has one.
    std::vector<std::vector<std::string>> rows;
    std::vector<TableNote> notes;
    std::string planName;
    std::string planNumber; // 1-based position among the message's plans, in decimal
};

} // namespace TealProxy::ReadMode
