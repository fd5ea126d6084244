// The duty matrix of an OPGEN message as a model node: one column per unit, one row per duty, a
// mark ("X", "S" or "X S") per cell. Filled by the duty-matrix handler; texts are plain model text.
#pragma once

#include "readmode/model/Model.h"

#include <string>
#include <vector>

namespace TealProxy::ReadMode {

class DutyTable : public Node
{
public:
    void accept(Visitor& visitor) const override { visitor.DutyTable(*this); }

    // An empty corner caption above the duty column, then one caption per unit.
    std::vector<std::string> header;
    // Empty, or "Amplifications" then per unit column the references of its amplifications.
    std::vector<std::string> secondHeader;
    // Per duty: the duty text, then one mark per unit column.
    std::vector<std::vector<std::string>> rows;
    std::vector<TableNote> notes;
};

} // namespace TealProxy::ReadMode
