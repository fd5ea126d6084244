#include "readmode/handlers/DutySetHandler.h"

#include <algorithm>
#include <cstdlib>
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
        rawRows_.emplace_back();
    }
    return PlainSetHandler::BeginSet(set);
}

void DutySetHandler::HandleField(const MtfNode* node)
{
    std::unique_ptr<Field> field = builder.buildField(node);
    if (!field || rawRows_.empty()) {
        return;
    }
    if (lastWasAmplification_) {
        std::string reference = std::to_string(amplifications_.size() + 1) + ")";
        amplifications_[rawRows_.size() - 1] = TableNote{std::move(reference), field->value};
        return;
    }
    rawRows_.back().push_back(field->value.empty() ? "&nbsp;" : field->value);
}

void DutySetHandler::Flush()
{
    if (!rawRows_.empty() && openSection) {
        if (std::unique_ptr<DutyTable> table = buildTable()) {
            openSection->contents.push_back(std::move(table));
        }
    }
    rawRows_.clear();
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
    const bool amplified = !amplifications_.empty();
    table->header.emplace_back();
    if (amplified) {
        table->secondHeader.emplace_back("Amplifications");
    }
    std::vector<std::size_t> columnOf(rawRows_.size());
    std::unordered_map<std::string, std::size_t> unitColumns;
    for (std::size_t i = 0; i < rawRows_.size(); ++i) {
        const std::string unit =
            rawRows_[i].empty() || rawRows_[i].front().empty() ? std::string("-") : rawRows_[i].front();
        const auto amplification = amplifications_.find(i);
        const auto [known, added] = unitColumns.emplace(unit, table->header.size());
        columnOf[i] = known->second;
        if (added) {
            table->header.push_back(unit);
            if (amplification != amplifications_.end()) {
                table->secondHeader.push_back(amplification->second.reference);
                table->notes.push_back(amplification->second);
            } else if (amplified) {
                table->secondHeader.emplace_back();
            }
        } else if (amplification != amplifications_.end()) {
            table->secondHeader[columnOf[i]] += amplification->second.reference;
            table->notes.push_back(amplification->second);
        }
    }

    std::vector<std::vector<std::string>>& rows = table->rows;
    std::unordered_map<std::string, std::size_t> rowOfKey;
    for (std::size_t i = 0; i < rawRows_.size(); ++i) {
        const std::size_t c = columnOf[i];
        for (std::size_t k = 1; k < rawRows_[i].size(); ++k) {
            std::string text = rawRows_[i][k];
            if (builder.isEmptyValue(text)) {
                continue;
            }
            const std::string mark = TakeStandby(text, builder.options().ShowItems) ? "S" : "X";
            const auto [known, added] = rowOfKey.emplace(DutyKey(text), rows.size());
            if (added) {
                rows.emplace_back(table->header.size());
                rows.back().front() = text;
                rows.back()[c] = mark;
                continue;
            }
            std::string& cell = rows[known->second][c];
            if (cell.empty()) {
                cell = mark;
            } else if (cell != mark) {
                cell = "X S";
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
