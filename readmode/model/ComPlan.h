// The communications-plan matrix of an OPTASK COMMS message as a model node: one row per circuit
// line with its line name, number, title and the frequency cells of columns A to E. Filled by the
// communications-plan parser. Texts are plain model text; a frequency cell breaks its line with a
// line feed (a writer's "<br>"), and the "No" caption's priority-note mark is the flag, not text.
#pragma once

#include "readmode/model/Model.h"

#include <string>
#include <vector>

namespace TealProxy::ReadMode {

class ComPlan : public Node
{
public:
    void accept(Visitor& visitor) const override { visitor.ComPlan(*this); }

    // Empty, or 8 cells: the anti-jam column identifiers above the captions (" " where none).
    std::vector<std::string> antiJamHeader;
    // "Line Name", "No", "Circuit Title", "A" ... "E".
    std::vector<std::string> header;
    // 9 cells each: line name, number, title, A ... E, the row's footnote reference ("" when none).
    std::vector<std::vector<std::string>> rows;
    std::vector<TableNote> notes;
    bool footnotes = false;    // some row carries a footnote reference
    bool priorityNote = false; // the "No" caption refers to the circuit-priority note "1)"
};

} // namespace TealProxy::ReadMode
