/*
 * Renders a run of segments of one definition as a single table, one row per segment. Accepts
 * first checks, through runFitsTable, segmentFitsTable and setFitsTable, that every segment of the
 * run holds only distinct, tabular sets within the column limit. While the run is laid out, each
 * set number keeps its own table, and its columns are keyed by field position. Amplifications and
 * narratives go to a separate notes table. EndSegment joins these tables side by side into one
 * table, closes the section, and shows the closing remarks after it as plain fields.
 */
#include "readmode/handlers/TableSegmentHandler.h"

#include "readmode/handlers/PlainSetHandler.h"

#include <iterator>
#include <optional>
#include <utility>

namespace TealProxy::ReadMode {

using Forms::Engine::kMtfComposite;
using Forms::Engine::kMtfFieldGroup;
using Forms::Engine::kMtfPlainField;
using Forms::Engine::kMtfSegment;
using Forms::Engine::kMtfSet;

namespace {

bool IsField(const MtfNode* node)
{
    return node->GetType() >= kMtfComposite && node->GetType() <= kMtfPlainField;
}

// Only short rows are grown to the header's width; longer rows are left as they are.
void PadToHeader(Table& table)
{
    for (auto& row : table.rows) {
        if (row.size() < table.header.size()) {
            row.resize(table.header.size());
        }
    }
}

// Appends the captions and, row by row, the cells of part to result.
void Join(Table& result, Table& part)
{
    PadToHeader(part);
    // Only as many rows as both tables have are joined. BeginSegment and HandleSet keep every
    // table at the same row count for this.
    result.header.insert(result.header.end(), part.header.begin(), part.header.end());
    for (std::size_t i = 0; i < result.rows.size() && i < part.rows.size(); ++i) {
        std::move(part.rows[i].begin(), part.rows[i].end(), std::back_inserter(result.rows[i]));
    }
    PadToHeader(result);
}

// Walks the set's fields and field groups into a set handler that has begun the set.
void WalkFields(const MtfNode* set, SetHandler& handler)
{
    for (const MtfNode* child = set->GetFirstChild(); child; child = child->next) {
        // A field group's fields are passed between BeginFieldGroup and EndFieldGroup. Children
        // that are neither groups nor fields are skipped.
        if (child->GetType() == kMtfFieldGroup) {
            handler.BeginFieldGroup(child);
            for (const MtfNode* field = child->GetFirstChild(); field; field = field->next) {
                handler.HandleField(field);
            }
            handler.EndFieldGroup();
        } else if (IsField(child)) {
            handler.HandleField(child);
        }
    }
}

} // namespace

// The message's closing remarks, which the tree puts into the last segment before them: a remarks
// set that ends its segment, which ends its run.
bool TableSegmentHandler::isClosingRemarks(const MtfNode* set) const
{
    // The set must be the segment's last child, be a set, and have the key "RMKS".
    if (set->next || set->GetType() != kMtfSet ||
        builder.document().GetSetKey(set->GetSetNumber()) != "RMKS") {
        return false;
    }
    const MtfNode* segment = set->parent;
    // The segment must also be the last of its run: the next sibling may not be a segment of the
    // same number.
    return segment && !(segment->next && segment->next->GetType() == kMtfSegment &&
                        segment->next->GetSetNumber() == segment->GetSetNumber());
}

bool TableSegmentHandler::Accepts(const MtfNode* segment)
{
    const int number = segment->GetSetNumber();
    // A refused run leaves its number in runSetNumber_, so the rest of its segments are refused
    // without checking again.
    if (number == runSetNumber_) {
        return false;
    }
    if (runFitsTable(segment)) {
        // Zero tells BeginSegment that no run is open yet.
        runSetNumber_ = 0;
        return true;
    }
    runSetNumber_ = number;
    return false;
}

bool TableSegmentHandler::Continues(const MtfNode* segment)
{
    return segment->GetSetNumber() == runSetNumber_;
}

// The run goes on through the following siblings while they are segments of the same definition;
// all its segments share one set of used columns.
bool TableSegmentHandler::runFitsTable(const MtfNode* segment) const
{
    Columns columns;
    const int number = segment->GetSetNumber();
    // The walk stops at the first sibling that is not a segment of this number. The columns are
    // shared across the run, so the column limit applies to the run as a whole.
    for (const MtfNode* s = segment; s && s->GetType() == kMtfSegment && s->GetSetNumber() == number;
         s = s->next) {
        if (!segmentFitsTable(s, columns)) {
            return false;
        }
    }
    return true;
}

bool TableSegmentHandler::segmentFitsTable(const MtfNode* segment, Columns& columns) const
{
    int previous = -1;
    for (const MtfNode* set = segment->GetFirstChild(); set; set = set->next) {
        if (isClosingRemarks(set)) {
            continue; // shown after the table
        }
        const int number = set->GetSetNumber();
        // Two consecutive sets of the same number, a non-set child or the unrecognised set make
        // the segment unfit for a table.
        if (set->GetType() != kMtfSet || number == previous || number == kUnrecognisedSetId) {
            return false;
        }
        previous = number;
        // Amplifications and narratives become notes, so their fields take no columns.
        if (!ReadModeBuilder::isAmplification(set) && !ReadModeBuilder::isNarrative(set) &&
            !setFitsTable(set, columns)) {
            return false;
        }
    }
    return true;
}

bool TableSegmentHandler::setFitsTable(const MtfNode* set, Columns& columns) const
{
    MsgDefHelper& document = builder.document();
    // GENTEXT sets are never tabulated.
    if (document.GetSetKey(set->GetSetNumber()) == "GENTEXT") {
        return false;
    }
    auto addColumn = [&](const MtfNode* field) {
        if (!builder.isEmptyValue(field->GetValueText())) {
            const auto* definition =
                document.GetFieldDefinition(set->GetSetNumber(), field->GetFieldNumber());
            // The position from the definition is used when there is one; otherwise the field
            // number is used.
            columns.emplace(set->GetSetNumber(), definition ? definition->position : field->GetFieldNumber());
        }
    };
    for (const MtfNode* child = set->GetFirstChild(); child; child = child->next) {
        if (child->GetType() == kMtfFieldGroup) {
            // A field group is allowed only as the set's last child.
            if (child->next) {
                return false;
            }
            for (const MtfNode* field = child->GetFirstChild(); field; field = field->next) {
                addColumn(field);
            }
        } else if (IsField(child)) {
            addColumn(child);
        } else {
            return false;
        }
    }
    // The limit is the option maxColTbl, checked against all columns gathered so far in the run.
    return columns.size() <= static_cast<std::size_t>(builder.options().maxColTbl);
}

void TableSegmentHandler::BeginSegment(const MtfNode* segment)
{
    // Only the run's first segment opens the section and the notes table. Every segment adds one
    // row to each table, and that row receives the segment's fields.
    if (runSetNumber_ == 0) {
        runSetNumber_ = segment->GetSetNumber();
        openSection_ =
            &builder.newSection(builder.segmentHeading(segment), Forms::Engine::NodeIdText(segment), "SEG");
        notesTable_ = std::make_unique<Table>();
    }
    for (auto& [number, table] : setTables_) {
        table->rows.emplace_back();
    }
    notesTable_->rows.emplace_back();
}

bool TableSegmentHandler::HandleSet(const MtfNode* set)
{
    if (isClosingRemarks(set)) {
        closingRemarks_ = set;
        // Returning false keeps the remarks' fields out of the table; EndSegment shows them after
        // it.
        return false;
    }
    inNotes_ = ReadModeBuilder::isAmplification(set) || ReadModeBuilder::isNarrative(set);
    if (inNotes_) {
        notesTable_->amplificationCaption = builder.setHeading(set);
        return true;
    }
    std::unique_ptr<Table>& table = setTables_[set->GetSetNumber()];
    if (!table) {
        // A table first met in a later segment is given as many rows as the existing tables, so
        // that its last row belongs to this segment. For example, a set first seen in the third
        // segment gets three rows.
        std::size_t rows = 1;
        for (const auto& [number, other] : setTables_) {
            if (other) {
                rows = other->rows.size();
                break;
            }
        }
        table = std::make_unique<Table>();
        table->rows.resize(rows);
    }
    currentTable_ = table.get();
    return true;
}

void TableSegmentHandler::HandleField(const MtfNode* node)
{
    std::optional<ReadModeBuilder::FieldContent> field = builder.fieldContent(node);
    if (!field) {
        return;
    }
    if (inNotes_) {
        if (builder.isEmptyValue(field->value)) {
            return;
        }
        // All notes of a segment go into one cell: the first note creates the cell, and later
        // references are appended to its text.
        std::string reference = notesTable_->addNote(field->value);
        TableRow& row = notesTable_->rows.back();
        if (row.empty()) {
            row.emplace_back(std::move(reference));
        } else {
            row.front().value += reference;
        }
        return;
    }
    // A field keeps the column of its position, so a segment that lacks a field leaves an empty
    // cell there instead of shifting the fields after it.
    const auto* definition =
        builder.document().GetFieldDefinition(node->GetSetNumber(), node->GetFieldNumber());
    const int position = definition ? definition->position : node->GetFieldNumber();
    auto [column, added] =
        columnOf_[node->GetSetNumber()].try_emplace(position, currentTable_->header.size());
    if (added) {
        // A field without a caption of its own (a remark) is headed by its set's.
        const MtfNode* set = node->parent;
        // The walk climbs from the field's parent up to the nearest set node.
        while (field->label.empty() && set && set->GetType() != kMtfSet) {
            set = set->parent;
        }
        currentTable_->header.push_back(field->label.empty() && set ? builder.setHeading(set) : field->label);
    }
    TableRow& row = currentTable_->rows.back();
    // A row may be shorter than the column when earlier columns were left empty in this segment.
    if (row.size() <= column->second) {
        row.resize(column->second + 1);
    }
    row[column->second].value = std::move(field->value);
    static_cast<Position&>(row[column->second]) = field->position;
}

void TableSegmentHandler::EndSegment()
{
    if (!setTables_.empty()) {
        auto first = setTables_.begin();
        // The first table takes the others' columns to its right, in the map's iteration order.
        std::unique_ptr<Table> result = std::move(first->second);
        PadToHeader(*result);
        for (auto it = std::next(first); it != setTables_.end(); ++it) {
            Join(*result, *it->second);
        }
        // The notes table has no captions, so its note cells land after the last captioned column.
        Join(*result, *notesTable_);
        for (auto& note : notesTable_->notes) {
            result->notes.push_back(std::move(note));
        }
        result->amplificationCaption = notesTable_->amplificationCaption;
        builder.addTable(std::move(result), *openSection_);
    }
    // The section is closed before the remarks, so the remarks form a section of their own after
    // the table.
    builder.closeSection();
    // The closing remarks as the section of labelled fields any other set gets.
    if (const MtfNode* remarks = std::exchange(closingRemarks_, nullptr)) {
        // A fresh PlainSetHandler renders the remarks, and its Flush closes the remarks' section.
        PlainSetHandler plain(builder);
        if (plain.BeginSet(remarks)) {
            WalkFields(remarks, plain);
        }
        plain.Flush();
    }
    setTables_.clear();
    columnOf_.clear();
    notesTable_.reset();
    currentTable_ = nullptr;
    openSection_ = nullptr;
    // All state is cleared, and runSetNumber_ is reset to zero, so the next run opens its own
    // section and tables.
    runSetNumber_ = 0;
}

} // namespace TealProxy::ReadMode
