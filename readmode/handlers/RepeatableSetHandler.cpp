#include "readmode/handlers/RepeatableSetHandler.h"

#include <algorithm>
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
    lastSetNumber = number;
    if (number == refusedSetNumber) {
        return false;
    }
    refusedSetNumber = 0;
    if (IsPseudoSetId(number)) {
        return false;
    }
    MsgDefHelper& document = builder.document();
    const auto* entry = document.GetSetDefinitionEntry(number);
    if (!entry || (entry->flags & kRepeatableFlag) == 0) {
        return false;
    }
    if (document.IsGroupCapableSet(number)) {
        return true;
    }
    const auto* definition = document.GetSetDefinitionById(number);
    const bool counted = !definition || std::any_of(definition->fields.begin(), definition->fields.end(),
                                                    [](const auto& field) { return field.group != 0; });
    if (!counted) {
        return false;
    }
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
            amplificationSeen = false;
        }
        for (const MtfNode* f = s->GetFirstChild(); f; f = f->next) {
            const int type = f->GetType();
            if (type >= kMtfComposite && type <= kMtfPlainField && !builder.isEmptyValue(f->GetValueText())) {
                used.insert(document.GetFieldDefinition(number, f->GetFieldNumber()));
            }
        }
    }
    return used.size();
}

bool RepeatableSetHandler::Continues(const MtfNode* set)
{
    if (set->GetSetNumber() == lastSetNumber) {
        return true;
    }
    return ReadModeBuilder::isAmplification(set) && table && !table->rows.empty() &&
           table->rows.back().size() == table->header.size();
}

bool RepeatableSetHandler::BeginSet(const MtfNode* set)
{
    if (!table) {
        table = std::make_unique<Table>();
    }
    inNotes = ReadModeBuilder::isAmplification(set);
    if (inNotes) {
        table->amplificationCaption = builder.setHeading(set);
    } else {
        table->rows.emplace_back();
        baseRow = table->rows.size() - 1;
        firstGroup = true;
        inGroup = false;
    }
    openOrContinue(builder, set);
    return true;
}

void RepeatableSetHandler::HandleField(const MtfNode* node)
{
    std::unique_ptr<Field> field = builder.buildField(node);
    if (!field) {
        return;
    }
    if (inNotes) {
        if (builder.isEmptyValue(field->value) || table->rows.empty()) {
            return;
        }
        std::string reference = table->addNote(field->value);
        TableRow& base = table->rows[baseRow];
        auto cell = std::make_unique<TableCellSpan>(reference);
        cell->rowSpan = std::max(1, !base.empty() && base.front() ? base.front()->span() : 1);
        base.push_back(std::move(cell));
        return;
    }
    CellPtr cell =
        inGroup ? std::make_unique<TableCell>(field->value) : std::make_unique<TableCellSpan>(field->value);
    static_cast<Position&>(*cell) = *field;
    TableRow& row = table->rows.back();
    row.push_back(std::move(cell));
    if (row.size() > table->header.size()) {
        table->header.push_back(field->label);
    }
}

void RepeatableSetHandler::BeginFieldGroup(const MtfNode* /*group*/)
{
    if (firstGroup) {
        firstGroup = false;
        spanColumns = table->rows[baseRow].size();
    } else {
        for (auto& cell : table->rows[baseRow]) {
            if (cell) {
                cell->extendSpan();
            }
        }
        table->rows.emplace_back(spanColumns);
    }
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
    table.reset();
    closeOpenSection(builder);
}

} // namespace TealProxy::ReadMode
