/*
 * Renders sets as sections of labelled fields. BeginSet opens a section through openOrContinue,
 * and Continues lets a following amplification set join that section. Occurrences of a field group
 * collect as rows of pendingTable. The table is handed to the section when a field outside the
 * group arrives, when a different group begins, or on Flush. Fields of the unrecognised set are
 * split into fields labelled "?".
 */
#include "readmode/handlers/PlainSetHandler.h"

namespace TealProxy::ReadMode {

bool PlainSetHandler::Accepts(const MtfNode* /*set*/)
{
    return true;
}

bool PlainSetHandler::Continues(const MtfNode* set)
{
    return ReadModeBuilder::isAmplification(set);
}

bool PlainSetHandler::BeginSet(const MtfNode* set)
{
    openOrContinue(builder, set);
    return true;
}

void PlainSetHandler::HandleField(const MtfNode* node)
{
    // The unrecognised set's value text holds several values, so it is split instead of built as
    // one field.
    if (node->GetSetNumber() == kUnrecognisedSetId) {
        addUnrecognisedFields(node);
        return;
    }
    std::unique_ptr<Field> field = builder.buildField(node);
    if (!field) {
        return;
    }
    // Inside a group, each field becomes the next cell of the occurrence's row, and its label
    // captions that column. The header grows to the widest row: a row that reaches three cells
    // makes the header three captions long.
    if (inGroup) {
        TableRow& row = pendingTable->rows.back();
        TableCell& cell = row.emplace_back(std::move(field->value));
        // Only the Position part of the field is copied into the cell.
        static_cast<Position&>(cell) = *field;
        if (row.size() > pendingTable->header.size()) {
            pendingTable->header.resize(row.size());
        }
        pendingTable->header[row.size() - 1] = field->label;
        return;
    }
    // A field outside a group hands over the pending table first, so the table stands before this
    // field in the section.
    if (pendingTable) {
        builder.addTable(std::move(pendingTable), *openSection);
    }
    // Empty values are dropped, but only after the table has been placed.
    if (builder.isEmptyValue(field->value)) {
        return;
    }
    // A continued section shows its fields under continuedHeading instead of their own labels.
    if (continued) {
        field->label = continuedHeading;
    }
    openSection->contents.push_back(std::move(field));
}

// The text is split at "/"; each part loses everything up to its first ":".
void PlainSetHandler::addUnrecognisedFields(const MtfNode* node)
{
    const std::string text = node->GetValueText();
    std::size_t start = 0;
    // Using <= examines the part after a trailing "/" too. For example, "A:x/y" gives the parts
    // "x" and "y", and start then moves past the end, which stops the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string part = text.substr(start, end - start);
        if (std::size_t colon = part.find(':'); colon != std::string::npos) {
            part.erase(0, colon + 1);
        }
        if (!builder.isEmptyValue(part)) {
            auto field = std::make_unique<Field>("?", part);
            // The "?" fields carry no position label.
            field->positionLabel.clear();
            openSection->contents.push_back(std::move(field));
        }
        start = end + 1;
    }
}

void PlainSetHandler::BeginFieldGroup(const MtfNode* group)
{
    // Another group of the set gets its own table, under its own captions.
    if (pendingTable && group->GetFieldNumber() != pendingGroup && openSection) {
        builder.addTable(std::move(pendingTable), *openSection);
    }
    pendingGroup = group->GetFieldNumber();
    if (!pendingTable) {
        pendingTable = std::make_unique<Table>();
    }
    inGroup = true;
    pendingTable->rows.emplace_back();
}

void PlainSetHandler::EndFieldGroup()
{
    // Clearing inGroup makes the next field outside the group place the table.
    inGroup = false;
}

void PlainSetHandler::Flush()
{
    if (pendingTable && openSection) {
        builder.addTable(std::move(pendingTable), *openSection);
    }
    // The table is dropped here even when no section is open to receive it.
    pendingTable.reset();
    inGroup = false;
    closeOpenSection(builder);
}

} // namespace TealProxy::ReadMode
