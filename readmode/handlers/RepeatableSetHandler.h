// A run of one repeatable set as a table: one column per field of the set's definition in
// definition order, one block of rows per set. A field outside the groups stands once in the
// block's first row and spans the block; the k-th occurrence of a field group fills the group's
// columns in the block's k-th row, so groups side by side share rows but never columns.
// Amplifications become note references. Takes table sets, and other repeatable sets whose run
// uses at most three field definitions.
#pragma once

#include "readmode/parser/SetHandler.h"

#include <map>
#include <memory>
#include <vector>

namespace TealProxy::ReadMode {

class RepeatableSetHandler : public SetHandler, protected SetHandlerBase
{
public:
    using SetHandler::SetHandler;

    bool Accepts(const MtfNode* set) override;
    bool Continues(const MtfNode* set) override;
    bool BeginSet(const MtfNode* set) override;
    void Flush() override;
    void BeginFieldGroup(const MtfNode* group) override;
    void EndFieldGroup() override;
    void HandleField(const MtfNode* field) override;

protected:
    // The number of field definitions that hold a value in the run of sets beginning at set.
    std::size_t usedFieldDefinitions(const MtfNode* set) const;

    std::unique_ptr<Table> table;
    int lastSetNumber = -1;
    int refusedSetNumber = 0;
    bool inNotes = false;
    std::size_t baseRow = 0;
    bool inGroup = false;

private:
    // The column of the field number, made (in every row so far) when the run has none yet.
    std::size_t column(int fieldNumber, bool spanning, const std::string& caption);
    // The row of the current set that the occurrence fills, added when the set has fewer rows.
    TableRow& occurrenceRow(std::size_t occurrence);
    // Appends a row of the current set: spanning columns covered, group columns empty.
    void addSetRow();

    struct Column
    {
        int fieldNumber;
        bool spanning; // a field outside the groups: one cell per set
    };
    std::vector<Column> columns_;            // the captioned columns, by field number
    std::vector<std::size_t> setBases_;      // the first row of each set of the run
    std::map<int, std::size_t> occurrences_; // per group (its first field number): occurrences so far
    std::size_t occurrence_ = 0;             // the open group's occurrence in its set
};

} // namespace TealProxy::ReadMode
