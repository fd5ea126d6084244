/*
 * Lays out a run of one repeatable set as a single table. Accepts decides whether a set starts
 * such a run, and Continues keeps the handler for further sets of that number. Continues also
 * keeps it for an amplification, provided the last set has no note yet. BeginSet adds a block of
 * rows per set. HandleField places fields into columns kept sorted by field number, which column
 * creates on first use in every row so far. Field groups fill the block's rows by occurrence, and
 * amplification fields become note cells in the block's first row. Flush hands the table to the
 * section and resets the run.
 */
#include "readmode/handlers/RepeatableSetHandler.h"

#include <algorithm>
#include <optional>
#include <set>

namespace TealProxy::ReadMode {

using Forms::Engine::kMtfComposite;
using Forms::Engine::kMtfPlainField;
using Forms::Engine::kMtfSet;

namespace {

constexpr unsigned kRepeatableFlag = 1U;
constexpr std::size_t kMostUsedFields = 3;

} // namespace

bool RepeatableSetHandler::Accepts(const MtfNode* set)
{
    const int number = set->GetSetNumber();
    // lastSetNumber records every set asked, whether or not it is accepted, and Continues compares
    // against it.
    lastSetNumber = number;
    // Once a run has been refused after counting, further sets of that number are refused without
    // counting again. Any other number clears the refusal.
    if (number == refusedSetNumber) {
        return false;
    }
    refusedSetNumber = 0;
    if (IsPseudoSetId(number)) {
        return false;
    }
    MsgDefHelper& document = builder.document();
    const auto* entry = document.GetSetDefinitionEntry(number);
    // Only sets whose definition entry carries the repeatable flag bit qualify.
    if (!entry || (entry->flags & kRepeatableFlag) == 0) {
        return false;
    }
    if (document.IsGroupCapableSet(number)) {
        return true;
    }
    const auto* definition = document.GetSetDefinitionById(number);
    // A set without a definition is counted. A definition none of whose fields lies in a group is
    // refused outright.
    const bool counted = !definition || std::any_of(definition->fields.begin(), definition->fields.end(),
                                                    [](const auto& field) { return field.group != 0; });
    if (!counted) {
        return false;
    }
    // For example, if the run fills fields 1 and 2 in one set and field 3 in another, it uses
    // three definitions and is accepted. A fourth distinct definition would refuse it.
    if (usedFieldDefinitions(set) <= kMostUsedFields) {
        return true;
    }
    refusedSetNumber = number;
    return false;
}

// The run: the set and every later sibling set of its number; an amplification between them is
// passed over, a second one without such a set after the first ends the run.
std::size_t RepeatableSetHandler::usedFieldDefinitions(const MtfNode* set) const
{
    const int number = set->GetSetNumber();
    MsgDefHelper& document = builder.document();
    std::set<const void*> used;
    bool amplificationSeen = false;
    // Sets and nodes of other numbers between the run's sets are passed over and do not end the
    // walk.
    for (const MtfNode* s = set; s; s = s->next) {
        if (s != set) {
            if (ReadModeBuilder::isAmplification(s)) {
                if (amplificationSeen) {
                    break;
                }
                amplificationSeen = true;
                continue;
            }
            if (s->GetType() != kMtfSet || s->GetSetNumber() != number) {
                continue;
            }
            // A matching set resets the flag, so one amplification may follow each set of the run.
            amplificationSeen = false;
        }
        for (const MtfNode* f = s->GetFirstChild(); f; f = f->next) {
            const int type = f->GetType();
            // Only direct children in the field type range with a non-empty value count. Each
            // distinct definition pointer is counted once, however often it is filled.
            if (type >= kMtfComposite && type <= kMtfPlainField && !builder.isEmptyValue(f->GetValueText())) {
                used.insert(document.GetFieldDefinition(number, f->GetFieldNumber()));
            }
        }
    }
    return used.size();
}

bool RepeatableSetHandler::Continues(const MtfNode* set)
{
    // Another set of the run's number continues the table.
    if (set->GetSetNumber() == lastSetNumber) {
        return true;
    }
    // A note cell makes the rows of a set wider than the header, so an amplification joins only
    // while the last set has no note yet.
    return ReadModeBuilder::isAmplification(set) && table && !table->rows.empty() &&
           table->rows.back().size() == table->header.size();
}

bool RepeatableSetHandler::BeginSet(const MtfNode* set)
{
    // A new table starts a new run, so the column and block bookkeeping starts empty too.
    if (!table) {
        table = std::make_unique<Table>();
        columns_.clear();
        setBases_.clear();
    }
    inNotes = ReadModeBuilder::isAmplification(set);
    if (inNotes) {
        // An amplification adds no rows; its fields go to note cells of the current block.
        table->amplificationCaption = builder.setHeading(set);
    } else {
        // The new block's first row gets one cell per known column: a spanning cell for a field
        // outside the groups, and an empty cell for a group column.
        TableRow& base = table->rows.emplace_back();
        for (const Column& c : columns_) {
            base.push_back(c.spanning ? TableCell::Spanning() : TableCell());
        }
        baseRow = table->rows.size() - 1;
        setBases_.push_back(baseRow);
        // Group occurrences are counted per set, so each block fills its rows from its first row
        // again.
        occurrences_.clear();
        inGroup = false;
    }
    openOrContinue(builder, set);
    return true;
}

std::size_t RepeatableSetHandler::column(int fieldNumber, bool spanning, const std::string& caption)
{
    // columns_ stays sorted by field number. For example, with columns for fields 2 and 5, field 3
    // is inserted at index 1, and its caption goes to header index 1.
    auto at = std::find_if(columns_.begin(), columns_.end(),
                           [&](const Column& c) { return c.fieldNumber >= fieldNumber; });
    const auto index = static_cast<std::size_t>(at - columns_.begin());
    if (at != columns_.end() && at->fieldNumber == fieldNumber) {
        return index;
    }
    columns_.insert(at, {fieldNumber, spanning});
    table->header.insert(table->header.begin() + static_cast<std::ptrdiff_t>(index), caption);
    // Every set laid out so far gets the new column, empty: covered below its first row when the
    // column spans the set.
    for (std::size_t s = 0; s < setBases_.size(); ++s) {
        const std::size_t first = setBases_[s];
        // A set's rows run from its base to the next set's base, or to the table's end for the
        // last set.
        const std::size_t end = s + 1 < setBases_.size() ? setBases_[s + 1] : table->rows.size();
        for (std::size_t r = first; r < end; ++r) {
            TableRow& row = table->rows[r];
            TableCell cell;
            if (spanning) {
                // A spanning column gets one cell spanning the whole block, and the block's other
                // rows are covered by it.
                cell = r == first ? TableCell::Spanning({}, static_cast<int>(end - first))
                                  : TableCell::Covered();
            }
            // The index is clamped because a row may be shorter than the column index.
            row.insert(row.begin() + static_cast<std::ptrdiff_t>(std::min(index, row.size())),
                       std::move(cell));
        }
    }
    return index;
}

void RepeatableSetHandler::addSetRow()
{
    TableRow& base = table->rows[baseRow];
    // Each base-row cell gets extendSpan, so that spanning cells also cover the row added below.
    for (std::size_t i = 0; i < columns_.size() && i < base.size(); ++i) {
        base[i].extendSpan();
    }
    TableRow& row = table->rows.emplace_back();
    for (const Column& c : columns_) {
        row.push_back(c.spanning ? TableCell::Covered() : TableCell());
    }
}

TableRow& RepeatableSetHandler::occurrenceRow(std::size_t occurrence)
{
    // rows.size() - baseRow is the number of rows the current block has. For example, with baseRow
    // 4 and 5 rows, occurrence 2 adds two rows and returns row 6.
    while (table->rows.size() - baseRow <= occurrence) {
        addSetRow();
    }
    return table->rows[baseRow + occurrence];
}

void RepeatableSetHandler::HandleField(const MtfNode* node)
{
    std::optional<ReadModeBuilder::FieldContent> field = builder.fieldContent(node);
    if (!field) {
        return;
    }
    if (inNotes) {
        // A note before any set has no row to go to and is dropped.
        if (builder.isEmptyValue(field->value) || table->rows.empty()) {
            return;
        }
        std::string reference = table->addNote(field->value);
        TableRow& base = table->rows[baseRow];
        // The note reference is appended as an extra cell after the columns and spans every row of
        // the block. The later rows are padded with covered cells to the same width.
        base.push_back(
            TableCell::Spanning(std::move(reference), static_cast<int>(table->rows.size() - baseRow)));
        for (std::size_t r = baseRow + 1; r < table->rows.size(); ++r) {
            table->rows[r].resize(base.size(), TableCell::Covered());
        }
        return;
    }
    // A column's spanning kind is fixed by the first field seen for that number: a field outside a
    // group spans, a field inside a group does not.
    const std::size_t c = column(node->GetFieldNumber(), !inGroup, field->label);
    TableCell cell = inGroup ? TableCell(std::move(field->value))
                             : TableCell::Spanning(std::move(field->value),
                                                   static_cast<int>(table->rows.size() - baseRow));
    static_cast<Position&>(cell) = field->position;
    // The column was created in every row already, and occurrenceRow builds its new rows with all
    // columns, so c is a valid index in either row.
    TableRow& row = inGroup ? occurrenceRow(occurrence_) : table->rows[baseRow];
    row[c] = std::move(cell);
}

void RepeatableSetHandler::BeginFieldGroup(const MtfNode* group)
{
    // The occurrence is this group's count so far in the set, taken before the count is
    // incremented. The third occurrence of a group gets index 2 and fills the block's third row.
    occurrence_ = occurrences_[group->GetFieldNumber()]++;
    inGroup = true;
}

void RepeatableSetHandler::EndFieldGroup()
{
    inGroup = false;
}

void RepeatableSetHandler::Flush()
{
    if (table && openSection) {
        builder.addTable(std::move(table), *openSection);
    }
    // Resetting the table ends the run: the next set starts a new table in BeginSet.
    table.reset();
    columns_.clear();
    setBases_.clear();
    closeOpenSection(builder);
}

} // namespace TealProxy::ReadMode
