// A run of DUTY sets (each followed by at most one AMPN set) as one duty matrix: units as columns,
// duties as rows, "X" for an assigned duty, "S" for a standby one, "X S" for both. The run opens
// one "SET" section and adds no fields of its own.
#pragma once

#include "readmode/handlers/PlainSetHandler.h"
#include "readmode/model/DutyTable.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace TealProxy::ReadMode {

class DutySetHandler : public PlainSetHandler
{
public:
    using PlainSetHandler::PlainSetHandler;

    bool Accepts(const MtfNode* set) override;
    bool Continues(const MtfNode* set) override;
    bool BeginSet(const MtfNode* set) override;
    void Flush() override;
    void BeginFieldGroup(const MtfNode* /*group*/) override {}
    void EndFieldGroup() override {}
    void HandleField(const MtfNode* field) override;

    // Whether the duty text is a standby duty; removes the standby marking from it.
    static bool TakeStandby(std::string& text, int showItems);
    // The text before the character just before the first ":" (the coded value of "AAW : ..."),
    // else the whole text.
    static std::string DutyKey(const std::string& text);
    // The order of the matrix rows by their duty keys.
    static bool DutyKeyLess(const std::string& a, const std::string& b);

private:
    // A row of the matrix: the text of its duty's first entry and the marks per unit column.
    struct DutyRow
    {
        std::string text;
        std::vector<std::uint8_t> marks; // by column: kAssigned and kStandby bits, 0 for none
    };
    static constexpr std::uint8_t kAssigned = 1;
    static constexpr std::uint8_t kStandby = 2;

    void assignUnit(const std::string& unit);
    void settlePendingUnit();
    void addDuty(std::string text);
    std::unique_ptr<DutyTable> buildTable();
    void dropEmptyColumns(DutyTable& table) const;

    // Each DUTY set goes into the matrix as its fields come, while they are still in the cache: a
    // large message has tens of thousands of them, and rereading them all at the end waited on
    // memory for each one.
    std::vector<std::size_t> columnOf_; // per DUTY set: the column of its unit
    bool unitPending_ = false;          // the last DUTY set has had no field yet
    std::vector<std::string> units_;    // the unit captions by column, from column 1
    std::unordered_map<std::string, std::size_t> unitColumns_;
    std::vector<DutyRow> dutyRows_; // in the order their duties first appear
    std::unordered_map<std::string, std::size_t> rowOfKey_;
    std::map<std::size_t, TableNote> amplifications_; // by DUTY set
    bool lastWasAmplification_ = false;
};

} // namespace TealProxy::ReadMode
