#include "readmode/handlers/DutySetHandler.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <unordered_map>

namespace TealProxy::ReadMode {

namespace {

constexpr const char* kNumericKeyCharacters = "-.0123456789";

bool IsNumericKey(const std::string& key)
{
    return key.find_first_not_of(kNumericKeyCharacters) == std::string::npos;
}

// The value of the longest leading decimal number; 0 when there is none.
double LeadingNumber(const std::string& key)
{
    // The key holds only "-.0123456789", so strtod reads a plain decimal number or nothing.
    return std::strtod(key.c_str(), nullptr);
}

} // namespace

bool DutySetHandler::Accepts(const MtfNode* set)
{
    return builder.document().GetSetKey(set->GetSetNumber()) == "DUTY";
}

bool DutySetHandler::Continues(const MtfNode* set)
{
    return Accepts(set) || (!lastWasAmplification_ && ReadModeBuilder::isAmplification(set));
}

bool DutySetHandler::BeginSet(const MtfNode* set)
{
    lastWasAmplification_ = ReadModeBuilder::isAmplification(set);
    if (!lastWasAmplification_) {
        settlePendingUnit();
        columnOf_.push_back(0);
        unitPending_ = true;
    }
    return PlainSetHandler::BeginSet(set);
}

void DutySetHandler::HandleField(const MtfNode* node)
{
    std::optional<ReadModeBuilder::FieldContent> field = builder.fieldContent(node);
    if (!field || columnOf_.empty()) {
        return;
    }
    if (lastWasAmplification_) {
        std::string reference = std::to_string(amplifications_.size() + 1) + ")";
        amplifications_[columnOf_.size() - 1] = TableNote{std::move(reference), std::move(field->value)};
        return;
    }
    std::string text = field->value.empty() ? "&nbsp;" : std::move(field->value);
    if (unitPending_) {
        assignUnit(text);
    } else {
        addDuty(std::move(text));
    }
}

// The first field of a DUTY set names its unit; a unit keeps the column where it first appeared.
void DutySetHandler::assignUnit(const std::string& unit)
{
    const auto [known, added] = unitColumns_.emplace(unit, units_.size() + 1);
    if (added) {
        units_.push_back(unit);
    }
    columnOf_.back() = known->second;
    unitPending_ = false;
}

// A DUTY set that ended without fields stands under "-".
void DutySetHandler::settlePendingUnit()
{
    if (unitPending_) {
        assignUnit("-");
    }
}

// A duty of the last DUTY set: the row of its key gets the set's mark in the unit's column.
void DutySetHandler::addDuty(std::string text)
{
    if (builder.isEmptyValue(text)) {
        return;
    }
    const std::uint8_t mark = TakeStandby(text, builder.options().ShowItems) ? kStandby : kAssigned;
    const auto [known, added] = rowOfKey_.emplace(DutyKey(text), dutyRows_.size());
    if (added) {
        dutyRows_.push_back(DutyRow{std::move(text), {}});
    }
    std::vector<std::uint8_t>& marks = dutyRows_[known->second].marks;
    const std::size_t column = columnOf_.back();
    if (marks.size() <= column) {
        marks.resize(column + 1);
    }
    marks[column] |= mark;
}

void DutySetHandler::Flush()
{
    if (!columnOf_.empty() && openSection) {
        settlePendingUnit();
        if (std::unique_ptr<DutyTable> table = buildTable()) {
            openSection->contents.push_back(std::move(table));
        }
    }
    columnOf_.clear();
    unitPending_ = false;
    units_.clear();
    unitColumns_.clear();
    dutyRows_.clear();
    rowOfKey_.clear();
    amplifications_.clear();
    PlainSetHandler::Flush();
}

bool DutySetHandler::TakeStandby(std::string& text, int showItems)
{
    if (showItems == 0) {
        if (text.empty() || text.back() != 'S') {
            return false;
        }
        text.pop_back();
        return true;
    }
    const std::size_t p = text.find("STANDBY");
    if (p == std::string::npos) {
        return false;
    }
    // The blank before the word goes with it; at the very start there is none.
    if (p == 0) {
        text.erase(0, 7);
    } else {
        text.erase(p - 1, 8);
    }
    // The coded value's own standby letter stands just before " :".
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos && colon >= 2) {
        text.erase(colon - 2, 1);
    }
    return true;
}

std::string DutySetHandler::DutyKey(const std::string& text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
        return text;
    }
    return text.substr(0, colon - 1);
}

// Numeric keys by value, before all others, which go byte-wise: a strict weak order, unlike
// comparing each pair by whichever rule fits it.
bool DutySetHandler::DutyKeyLess(const std::string& a, const std::string& b)
{
    const bool numericA = IsNumericKey(a);
    const bool numericB = IsNumericKey(b);
    if (numericA != numericB) {
        return numericA;
    }
    if (numericA) {
        const double x = LeadingNumber(a);
        const double y = LeadingNumber(b);
        if (x != y) {
            return x < y;
        }
    }
    return a < b;
}

// A column goes when its second-header cell (if any) and all its cells are empty values.
void DutySetHandler::dropEmptyColumns(DutyTable& table) const
{
    auto& rows = table.rows;
    const std::size_t width = rows.front().size();
    std::vector<bool> keep(width);
    for (std::size_t c = 0; c < width; ++c) {
        const bool secondEmpty = table.secondHeader.empty() || c >= table.secondHeader.size() ||
                                 builder.isEmptyValue(table.secondHeader[c]);
        keep[c] = !secondEmpty || std::any_of(rows.begin(), rows.end(),
                                              [&](const auto& row) { return !builder.isEmptyValue(row[c]); });
    }
    auto filter = [&](std::vector<std::string>& list) {
        std::size_t to = 0;
        for (std::size_t c = 0; c < list.size(); ++c) {
            if (c < width && !keep[c]) {
                continue;
            }
            if (to != c) {
                list[to] = std::move(list[c]);
            }
            ++to;
        }
        list.resize(to);
    };
    for (auto& row : rows) {
        filter(row);
    }
    filter(table.header);
    filter(table.secondHeader);
}

std::unique_ptr<DutyTable> DutySetHandler::buildTable()
{
    auto table = std::make_unique<DutyTable>();
    table->header.reserve(units_.size() + 1);
    table->header.emplace_back();
    std::move(units_.begin(), units_.end(), std::back_inserter(table->header));
    if (!amplifications_.empty()) {
        // Under each unit the references of its amplifications, in message order.
        table->secondHeader.resize(table->header.size());
        table->secondHeader.front() = "Amplifications";
        for (auto& [set, note] : amplifications_) {
            table->secondHeader[columnOf_[set]] += note.reference;
            table->notes.push_back(std::move(note));
        }
    }

    std::vector<std::vector<std::string>>& rows = table->rows;
    rows.reserve(dutyRows_.size());
    for (DutyRow& duty : dutyRows_) {
        std::vector<std::string>& row = rows.emplace_back(table->header.size());
        row.front() = std::move(duty.text);
        for (std::size_t c = 1; c < duty.marks.size(); ++c) {
            if (duty.marks[c] == (kAssigned | kStandby)) {
                row[c] = "X S";
            } else if (duty.marks[c] != 0) {
                row[c] = duty.marks[c] == kStandby ? "S" : "X";
            }
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return DutyKeyLess(DutyKey(a.front()), DutyKey(b.front()));
    });

    std::size_t width = 0;
    for (auto& row : rows) {
        for (auto& cell : row) {
            if (cell.empty()) {
                cell = "-";
            }
        }
        width = std::max(width, row.size());
    }
    for (auto& row : rows) {
        row.resize(width);
    }
    if (!rows.empty()) {
        dropEmptyColumns(*table);
    }
    for (std::size_t r = rows.size(); r-- > 0;) {
        if (std::all_of(rows[r].begin(), rows[r].end(),
                        [&](const std::string& cell) { return builder.isEmptyValue(cell); })) {
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(r));
        }
    }
    if (rows.empty() && table->header.empty()) {
        return nullptr;
    }
    return table;
}

} // namespace TealProxy::ReadMode
